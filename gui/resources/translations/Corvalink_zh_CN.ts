<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>AboutDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>App Id:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>《Personal Data Collection List》</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>《Tarvek Corvalink User Agreement》</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>《Open Source License》</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>《Privacy Statement》</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Copyright © %1 The Corvalink authors.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AssociationDropDownMenu</name>
    <message>
        <source>AssociationDropDownMenu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AudioRecognitionDialog</name>
    <message>
        <source>The audio output is abnormal. You are advised to set the audio adapter to %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AudioRecognitionDialogClass</name>
    <message>
        <source>AudioRecognitionDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvalink  </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No Sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> OK </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>BubbleDialogClass</name>
    <message>
        <source>BubbleDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When enabled, the device prioritizes projection in hardcoding mode if the device supports it, improving the projection resolution and frame rate and delivering better projection experience. When disabled, the projection resolution and frame rate will decrease.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CertUpdateDialog</name>
    <message>
        <source>CertUpdateDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The security certificate of the connected server has expired. Are you sure you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server certificate information:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued to:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Issued by: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Validity: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verify the security certificate of the Corvalink client. Update the certificate from the server.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Trust</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>From</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>to</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The security certificate of the connected server has expired.Are you sure you want to continue?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Certificate Trust Authorization</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The initial certificate has expired. Trust it anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The initial certificate for this operation has expired. You can update the certificate to the latest version by downloading it from the server. Trust this operation anyway?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verify the security certificate of the Corvalink client. After uploading the logs, your certificate will be automatically updated for you.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CollectLogDialog</name>
    <message>
        <source>CollectLogDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collecting logs, Please wait</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save logs to the local computer </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Collecting logs... Please wait.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to verify the security certificate. Please reinstall Corvalink.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incorrect verification code. Enter the correct one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to obtain the verification code. Check the network connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The verification code has expired. Obtain a new one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incorrect verification code entered too many times. Try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verification code requested too frequently. Try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logs uploaded successfully. Thank you for your feedback.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to upload the logs. Try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network connection failed.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>The number of connections has reached the maximum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connection is terminated by the endpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corvalink is disconnected. Check your network connection.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ErrorDialogClass</name>
    <message>
        <source>ErrorDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>background: #F4F4FF;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FailureExtendTipDialog</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> OK </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FailurePromptForm</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>连接失败</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Diagnosis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The projection code is incorrect, or the computer and endpoint are not on the same network.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Projection failed, reconnecting to the network, please try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Incorrect projection code. Please try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect failed. Projection code is incorrect or expired. Please check it and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The number of connections has reached the maximum</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Projection is not supported because the endpoint is being upgraded or does not have the presentation capability. Check the endpoint status.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The endpoint does not support projection. Check the endpoint projection configuration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Projection capability disabled. Check the endpoint projection configuration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Poor network conditions. Try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This conference does not support presentation sharing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The endpoint is busy. Please try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Too many failed attempts to connect with an incorrect projection code. The client has been locked out. Try again in 5 minutes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection failed or the endpoint rejected the connection. Connect the computer and endpoint to the same network.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screen sharing request rejected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The permission to share the screen has been canceled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The projection function is disabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> OK </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;head&gt;&lt;style&gt;p::selection {color: #333333;}&lt;/style&gt;&lt;/head&gt;&lt;p style=&apos;color:#333333;&apos;&gt; If you need to check, please &lt;a href = &apos;#&apos;&gt;see the help&lt;/a&gt;&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>InputAssociationDialog</name>
    <message>
        <source>InputAssociationDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available projection codes</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LicenseAgreementDialog</name>
    <message>
        <source>LicenseAgreementDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>License Agreement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About License Agreement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This app requires an &lt;b&gt;Internet connection&lt;/b&gt;. Enabling projection-related services will enable local &lt;b&gt;voice&lt;/b&gt; and &lt;b&gt;screen recording&lt;/b&gt;, as well as reading and transferring &lt;b&gt;screen images&lt;/b&gt; and &lt;b&gt;audio data&lt;/b&gt; to the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>By tapping Agree, you agree to the </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>. For details about personal information processing, please view the </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Statement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>. Tapping Cancel will close the app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Agree</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MultipleUserProtectionTipsDialogClass</name>
    <message>
        <source>MultipleUserProtectionTipsDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>xx用户使用中，请关闭后重试</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>OpenWifiDialog</name>
    <message>
        <source>openwifidialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable WLAN for a better projection experience?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>PrefferSettingForMac</name>
    <message>
        <source>PrefferSettingForMac</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabling Permissions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screencast</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unopened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is used to share your screen during projection. Without this permission, the projection function will be affected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enables or disables the large-screen camera.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is used to detect projection codes using ultrasonic waves and to play audio during projection. Without this permission, the ultrasonic projection function will be unavailable, and audio cannot be shared during projection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Accessibility</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This is used to reversely control your device through the endpoint during projection. Without this permission, the projection function will be affected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skip</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Too many failed attempts to connect with an incorrect projection code. The client has been locked out. Try again in 5 minutes.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The number of projection sources has exceeded the upper limit. Stop projection from some devices and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authorization is not confirmed. Apply for a new authorization and confirm it on the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The number of connected devices has exceeded the upper limit. Please disconnect some of them and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The screen is being shared. The mirroring &amp; control function is not currently supported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Authorization failed. Disconnect from the endpoint, reconnect to it, and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client for screen mirroring does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Endpoint is being upgraded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The mirroring and control function is not currently supported. To use it, go to Settings &gt; Smart Functions on the large screen and enable multi-device collaboration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The mirroring and control request has been rejected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The endpoint is in sleep mode and screen mirroring has stopped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Screen mirroring disconnected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device does not support mirroring in multicast mode while connected through a hotspot. Switch to unicast mode in the projection app on the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The device does not support mirroring in multicast mode while connected through Wi-Fi Direct. Switch to unicast mode in the projection app on the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The PC system does not support mirroring.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insufficient computer performance. Reduce the computer&apos;s screen resolution or close some applications.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Mirror &amp; Control has been rejected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Mirror &amp; Control permission has been canceled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Mirror &amp; Control is disabled.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current network is poor. Please try again later.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The display where the app is located is out of the supported range. Please select another one.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Other user is in use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unopened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Corvalink</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Customer Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UltrasoundCodeDialog</name>
    <message>
        <source>ultrasoundCodeDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Nearby endpoints found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No screen-casting device found</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Upgradedialog</name>
    <message>
        <source>Upgradedialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version is detected. Download now? </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Download</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A new version is detected. Download now?</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UploadingLogsDialog</name>
    <message>
        <source>Describe the problem you are encountering</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter your mobile number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get Verification Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Send Again in %1 s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Verification code sent successfully</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>privacyStatementdialog</name>
    <message>
        <source>privacyStatementdialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Privacy Statement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I have read and agree to the Statement About Corvalink and Privacy.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>I have read and agree to the Tarvek Corvalink User Agreement.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>uploadinglogsdialogClass</name>
    <message>
        <source>uploadinglogsdialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;font&gt;Please &lt;/font&gt;&lt;a href = "004"&gt;&lt;font color = #0d94ff &gt;contact the online customer service&lt;/font&gt;&lt;/a&gt;&lt;font&gt; to report the problem you are encountering.&lt;/font&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Problem Type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Select a type</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Projection failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Screen freeze during projection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Projection disconnection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Description (Do Not Enter Personal Data)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0/1000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;font&gt;Contact Information&lt;/font&gt;&lt;font color = red &gt; *&lt;/font&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>+86</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a valid mobile number.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;font&gt;Verification Code&lt;/font&gt;&lt;font color=red &gt; *&lt;/font&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Get Verification Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;a href = "004"&gt;&lt;font color = #0d94ff &gt;Statement About Corvalink and Privacy&lt;/font&gt;&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
