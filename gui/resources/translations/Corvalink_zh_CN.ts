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
    <message>
        <source>The room device&apos;s certificate has expired.</source>
        <translation>会议室设备的证书已过期。</translation>
    </message>
    <message>
        <source>It was valid until %1. Trust it anyway?</source>
        <translation>该证书的有效期至 %1。仍要信任吗？</translation>
    </message>
    <message>
        <source>The room device&apos;s certificate is not valid yet.</source>
        <translation>会议室设备的证书尚未生效。</translation>
    </message>
    <message>
        <source>It becomes valid on %1. Check this computer&apos;s date, or trust it anyway.</source>
        <translation>该证书自 %1 起生效。请检查本机日期，或仍然信任该证书。</translation>
    </message>
    <message>
        <source>The room device&apos;s certificate was issued for another name.</source>
        <translation>会议室设备的证书颁发给了其他名称。</translation>
    </message>
    <message>
        <source>It does not name the address this computer connected to. Trust it anyway?</source>
        <translation>证书中没有本机所连接的地址。仍要信任吗？</translation>
    </message>
    <message>
        <source>The room device&apos;s certificate is not trusted.</source>
        <translation>会议室设备的证书不受信任。</translation>
    </message>
    <message>
        <source>It was issued by an authority this computer does not know. Update the certificates from the room device, or trust this certificate.</source>
        <translation>该证书由本机未知的颁发机构签发。请从会议室设备更新证书，或信任此证书。</translation>
    </message>
    <message>
        <source>Failed to update the certificate. Switch to the LAN and try again, or trust this certificate.</source>
        <translation>证书更新失败。请切换到局域网后重试，或信任此证书。</translation>
    </message>
    <message>
        <source>Certificate update failed: the room device offers no certificate update. You can still trust this certificate.</source>
        <translation>证书更新失败：会议室设备未提供证书更新。您仍可以信任此证书。</translation>
    </message>
</context>
<context>
    <name>CheckBasicInfoThead</name>
    <message>
        <source>Windows 10 or later</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckDeviceInfoDialog</name>
    <message>
        <source>The current microphone can pick up ultrasonic waves normally.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The microphone cannot pick up sound normally. Check whether the microphone is available.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check whether the computer is equipped with a microphone and whether the microphone sampling rate is set to 48 kHz.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current ultrasonic wave picked up by the microphone is weak:
1. The microphone of the computer may be faulty. 
2. It may be due to the microphone&amp;apos;s audio settings. 
3. There may be no large screen sending ultrasonic wave nearby.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect to endpoint first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Normal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The BYOM driver has not been installed. Reinstall the client and select Install BYOM driver.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BYOM service not started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current endpoint version does not support multicast environment diagnosis. Only 24.1.0 and later versions support this diagnosis.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current endpoint does not support mirror &amp; control the Large Screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abnormal: %1, Warnings: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostics Completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unavailable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abnormal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The local computer and the endpoint are not on the same network or port 4999/1444 is disabled. Check the network or firewall policy, or contact the administrator.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Closed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wi-Fi Direct projection matching failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, Not checked: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No abnormalities were diagnosed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is recommended to use the recommended router.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The possible cause is that the network connected to the service does not support multicast, or the firewall of the computer has been enabled to block the Corvalink.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Undiagnosed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostics canceled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Abnormal: %1, Warnings: %2, Not checked: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not checked</source>
        <translation>未检测</translation>
    </message>
    <message>
        <source>Checked: whether the room device and this computer reach each other on the projection ports 4999 and 1444.</source>
        <translation>检测项：会议室设备与本机能否通过投屏端口 4999 和 1444 互通。</translation>
    </message>
    <message>
        <source>Result: they do.</source>
        <translation>结果：可以互通。</translation>
    </message>
    <message>
        <source>Not checked: the room device gave no answer to this check.</source>
        <translation>未检测：会议室设备未响应此项检测。</translation>
    </message>
</context>
<context>
    <name>CheckDeviceInfoDialogClass</name>
    <message>
        <source>CheckDeviceInfoDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Intelligent Diagnosis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Basic Diagnosis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Diagnosis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enhanced Diagnosis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    BYOM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Ultrasonic Discovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    Multicast Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnose the operating system version, software version, network adapter, and graphics card.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnosing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Diagnostics Completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Operating System Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Adapter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Graphics Card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client Version</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter the projection code of the endpoint to diagnose the connection between the client and endpoint and whether Wi-Fi P2P projection is supported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please enter the projection code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>S</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>D</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>F</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>H</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>J</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>K</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>L</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>-</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>11</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Local IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Endpoint IP Address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>LAN Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Details</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wi-Fi P2P Projection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BYOM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>To diagnose more items, you are advised to connect the client to the endpoint first.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BYOM Capability on Client</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BYOM Capability on Endpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multi-device Collaboration on Endpoint</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wireless network adapter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Adapter Model</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wi-Fi</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Supported by Network Adapter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Endpoint Matched by Projection Code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;font&gt;If the diagnosis result cannot resolve your problem, &lt;/font&gt;&lt;a href = "004"&gt;&lt;font color = #0d94ff &gt;contact online customer service&lt;/font&gt;&lt;/a&gt;&lt;font&gt; service for assistance.&lt;/font&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ultrasonic Discovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quickly locate the ultrasonic projection problem by detecting the microphone and analyzing the ultrasonic wave segment.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Microphone device</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ensure that the microphone is not damaged or muted. The sound pickup effect varies depending on the microphone's audio settings and deteriorates if the microphone sensitivity is low.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Network Connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast Environment</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Endpoint Multicast Diagnosis Capability</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The current endpoint version does not support multicast environment diagnosis. Only 24.1.0 and later versions support this diagnosis.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Endpoint Mirror &amp; Control Multicast Capability</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. The multicast mode is not set on the endpoint. On the Projection app, tap the gear icon in the upper right corner, choose Advanced, and set Mirror &amp; Control to Multicast.
2. The Projection Network of the endpoint is not set to Wired Network or Wi-Fi. On the Projection app, tap the gear icon in the upper right corner, choose Advanced, and set Projection Network to Wired Network or Wi-Fi.
3. The device does not support mirroring in multicast mode while connected through Wi-Fi Direct or hotspot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Service Network Multicast Capability</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The possible cause is that the network connected to the service does not support multicast, or the firewall of the computer has been enabled to block the Corvalink.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>CheckNetInfoThead</name>
    <message>
        <source>Exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No exceptions detected, but compatibility issues may exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Available</source>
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
    <message>
        <source>Checking this computer before the logs are collected: %1 s of at most %2 s.</source>
        <translation>收集日志前正在检测本机：已用 %1 秒，最多 %2 秒。</translation>
    </message>
    <message>
        <source>The logs are ready. The archive is here:</source>
        <translation>日志已收集完成，压缩包位于：</translation>
    </message>
    <message>
        <source>The logs are ready. No file manager could be opened on this computer; the archive is here:</source>
        <translation>日志已收集完成。本机无法打开文件管理器，压缩包位于：</translation>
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
        <source>&lt;head&gt;&lt;style&gt;p::selection {color: #333333;}&lt;/style&gt;&lt;/head&gt;&lt;p style='color:#333333;'&gt; If you need to check, please &lt;a href = '#'&gt;see the help&lt;/a&gt;&lt;/p&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpInterfaceDialog</name>
    <message>
        <source>Why Is There No Sound During Projection 
on a Windows Computer?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note:
1.Ultrasonic Discovery is used only to search for nearby endpoints. Configure the projection network based on the projection mode.
2.This function is available only when the computer microphone is set to Standard.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>HelpInterfaceDialogClass</name>
    <message>
        <source>HelpInterfaceDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How to project</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BYOM</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FAQs</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New Functions</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What should I do if the "Connection failed" message is displayed?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How do I view the projection information on the endpoint?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How do I configure my computer network when the endpoint is connected to a wired network?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How do I project content using the endpoint's Wi-Fi hotspot?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Does the Corvalink support projection across network segments?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What should I do if message "Connection failed or the endpoint rejected the connection request" is displayed?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When will a pop-up window appear on the endpoint after the projection code is entered?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Why can't projection code suggestions be displayed?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How do I change the projection type?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How do I change the projection code to a string of letters?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Why cannot nearby endpoints be detected through the ultrasonic wave?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Why is the multicast function of mirror &amp; control malfunctioning or lagging?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Connect the computer and endpoint to the same network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="1"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;Check the projection information of the endpoint&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2.Enter the projection code</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3.Click Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Procedure:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. On the endpoint, switch on multi-device collaboration: &lt;span style=" font-weight:600;"&gt;Settings &amp;gt; Projection &amp;gt; Multi-device collaboration&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Connect the Windows client to the endpoint with the projection code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. In the other vendor's conferencing software, choose &lt;span style=" font-weight:600;"&gt;Sonelle(App)&lt;/span&gt; as the speaker, &lt;span style=" font-weight:600;"&gt;Sonelle(App)&lt;/span&gt; as the microphone and &lt;span style=" font-weight:600;"&gt;VyraCamera(App)&lt;/span&gt; as the camera.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FAQS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What should I do if the "Connection failed" 
message is displayed?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How do I configure my computer network when the 
endpoint is connected to a wired network?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How do I project content using the endpoint's 
Wi-Fi hotspot?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Does the Corvalink support projection across 
network segments?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>What should I do if message "Connection failed or the 
endpoint rejected the connection request" is displayed?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When will a pop-up window appear on the endpoint 
after the projection code is entered?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How Does Third-Party Meeting Software Use BYOM?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How Do I Choose Either of the Two Screens for Projection?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Why cannot nearby endpoints be detected through 
the ultrasonic wave?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>How to handle BYOM driver exception?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Why is the multicast function of mirror &amp; control 
malfunctioning or lagging?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perform the following steps to locate the fault:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. Make sure that the computer and the endpoint are on the same network. &lt;a href="2"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;View the projection information&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;If the endpoint is on a wired network, &lt;a href="4"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;configure the computer network&lt;/span&gt;&lt;/a&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;If the computer cannot join that network, &lt;a href="7"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;use the endpoint's hotspot&lt;/span&gt;&lt;/a&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Check that the endpoint's projection type is set to this client.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="1"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;Change the projection type&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Check that the projection code consists of eight letters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="1"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;Change the projection code to eight letters&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: On a large LAN, ask your IT staff to check that the projection port is open between the computer and the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The projection network and the projection code are shown on the endpoint's home screen and on its projection guide page.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: Some endpoint models show them only after the page is opened with the remote control or the touch panel.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Perform any of the following methods:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Connect the computer with a network cable to the network of the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Connect the computer to a Wi-Fi network that belongs to the same network as the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Otherwise, switch off the hotspot isolation of the endpoint and connect the computer to the endpoint's hotspot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: Choose the procedure for your endpoint; your administrator knows which group of models it belongs to.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Procedure 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Turn on the endpoint's hotspot and set the endpoint's projection network to the hotspot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Connect the computer to the endpoint's hotspot and enter the projection code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Procedure 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: For endpoints that are configured through their web interface.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Turn on the endpoint's hotspot.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;2. In the endpoint's web interface, set the projection code policy to &lt;span style=" font-weight:600;"&gt;AP&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Connect the computer to the endpoint's hotspot and enter the projection code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Procedure 3 (endpoints with a touch panel)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. On the touch panel, turn Wi-Fi off.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Turn the hotspot on.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. Set the projection network to &lt;span style=" font-weight:600;"&gt;Hotspot&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4. Connect the computer to the endpoint's hotspot and enter the projection code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>While its Wi-Fi is off, the endpoint leaves the wireless network it used before.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: Endpoints without a touch panel may need their controller for these settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Yes. Projection across network segments works through Wi-Fi P2P with a recent client version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. System requirements: Windows 10.0.10240.0 or later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Linux: a desktop with Wi-Fi Direct support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. How to use it: turn on Wi-Fi on the computer and on the endpoint, enter the projection code and tap the suggested code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. &lt;a href="4"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;Check the projection information&lt;/span&gt;&lt;/a&gt; of the endpoint and the projection code you entered.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. The endpoint may ask you to authorise the connection; accept it on the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="1"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;When does the endpoint show a pop-up window?&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Make sure that the computer and the endpoint are on the same network and enter the code again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If the connection still fails, run the network diagnosis of the client.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Some endpoint models ask for authorisation when a computer connects from another network.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Whether the pop-up window appears depends on the computer's policy: normally at the first connection, on some computers at every connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Wi-Fi must be on at the computer and at the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Only some endpoint models offer code suggestions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. The macOS client shows no code suggestions.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4. After the endpoint has refreshed its projection code, enter the new code by hand.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installation: install the client as an administrator and select the BYOM driver option.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Supported endpoints: ask your administrator which endpoint models offer BYOM.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Required OS: 64-bit Windows 10 and Windows 11.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Client version: a recent client version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. In the endpoint's web interface, switch on multi-device collaboration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: The setting is among the endpoint's collaboration settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. In the meeting software, choose &lt;span style=" font-weight:600;"&gt;Sonelle(App)&lt;/span&gt; as the speaker, &lt;span style=" font-weight:600;"&gt;Sonelle(App)&lt;/span&gt; as the microphone and &lt;span style=" font-weight:600;"&gt;VyraCamera(App)&lt;/span&gt; as the camera.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Open the endpoint's web interface in the endpoint's own browser at 127.0.0.1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Set the projection type to this client and save the setting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;2. Set &lt;span style=" font-weight:600;"&gt;Projection code format&lt;/span&gt; to &lt;span style=" font-weight:600;"&gt;8 letters&lt;/span&gt; and save the setting.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. BYOM does not work while the computer is being controlled remotely.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Otherwise, enable the virtual devices again in Device Manager:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(1) Open Device Manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;(2) Under the sound controllers, disable &lt;span style=" font-weight:600;"&gt;Sonelle(App)&lt;/span&gt; and enable it again.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;(3) Under the cameras, disable &lt;span style=" font-weight:600;"&gt;VyraCamera(App)&lt;/span&gt; and enable it again.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(4) Restart the client and connect again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. In the client settings, choose the screen next to &lt;span style=" font-weight:900;"&gt;Choose Screen&lt;/span&gt; and click &lt;span style=" font-weight:900;"&gt;Save&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If the settings do not offer this choice, arrange the screens in the display settings of the desktop:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Open the display settings of the Linux desktop.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drag the screens so that the screen to be projected is on the left.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Apply the arrangement; the left screen is the one projected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: Align the top edges of the screens; otherwise the endpoint shows a black screen.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. Turn on Ultrasonic Discovery on both sides: in the client under &lt;span style=" font-weight:600;"&gt;Settings &amp;gt; Ultrasonic Discovery&lt;/span&gt;, and on the endpoint in its projection settings. Desktop computers are not supported.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Make sure that the endpoint's speaker is not muted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. The computer's microphone must pick up sound at 48 kHz.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4. Keep only one endpoint with ultrasonic discovery in a room.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If nearby endpoints are still not found, enter the projection code by hand.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ultrasonic discovery only finds endpoints; the projection itself uses the network.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Multicast mirror &amp; control needs routing devices that forward multicast. Use the recommended devices:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. A router that supports multicast.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. An access point that supports multicast.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your administrator can name the recommended models.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Why Is There No Sound During Projection on a Windows Computer?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. The BYOM driver may be missing. Run the BYOM diagnosis (&lt;span style=" font-weight:600;"&gt;Intelligent Diagnosis &amp;gt; Enhanced Diagnosis &amp;gt; BYOM&lt;/span&gt;); if it fails, install the client again as an administrator.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. On Windows 10 and later, a muted system speaker can stop the audio capture; unmute it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wi-Fi P2P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mirror &amp;&amp; Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ultrasonic Discovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>With BYOM, meeting software of other vendors uses the endpoint's camera, microphone and speaker as virtual peripherals through the Windows client. Your administrator knows which endpoint models offer it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href="1"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;How Does Third-Party Meeting Software Use BYOM?&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wi-Fi P2P projects with Wi-Fi on at the computer and at the endpoint, without a shared LAN. It needs a recent client version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Required OS: Computer: Windows 10.0.10240.0 or later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Turn on Wi-Fi on the computer and on the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Enter the projection code of the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. Tap the suggested projection code to connect.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Note: If no code is suggested, see &lt;a href="9"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;How to project&lt;/span&gt;&lt;/a&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wi-Fi P2P is used only with endpoints that offer it.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mirror &amp; Control</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>View, annotate and control the endpoint's screen from the client.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Required OS: 32-bit and 64-bit versions of Windows 10 and 11, macOS 10.15 or later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Connect to the endpoint and start projecting.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Click the mirror button in the client.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3. The endpoint's screen opens in a window on the computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4. Annotate or control the endpoint in that window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: The mirror button is missing when the endpoint does not offer the function.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ultrasonic Discovery finds nearby endpoints without typing the projection code.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Note: Ultrasonic Discovery only finds endpoints; the projection network is set up as usual.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1. Turn on Ultrasonic Discovery in the client and on the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2. Set up the projection network between the computer and the endpoint.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. Tap the projection code under &lt;span style=" font-weight:600;"&gt;Nearby endpoints found&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The client then connects to the endpoint you tapped.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>If no endpoint is found, see the FAQ on ultrasonic discovery.</source>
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
        <source>By clicking Agree, you agree to the </source>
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
    <name>MainWindow</name>
    <message>
        <source>     %1 digits/letters</source>
        <translation>     %1位数字/字母</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The letter casting code supports input from a computer keyboard or &lt;a href=&quot;#&quot;&gt;&lt;span style=&quot;color:#0d94ff;&quot;&gt;on-screen keyboard&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enter a projection code</source>
        <translation>请输入投屏码</translation>
    </message>
    <message>
        <source>Connect the computer and endpoint to the same network</source>
        <translation>将电脑与终端连接至同一网络</translation>
    </message>
    <message>
        <source>Nearby endpoints found</source>
        <translation>发现附近终端</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Enter from the computer keyboard if the projection code contains letters.</source>
        <translation>显示字母投屏码时，请使用电脑键盘输入。</translation>
    </message>
    <message>
        <source>Sharing</source>
        <translation>屏幕共享中</translation>
    </message>
    <message>
        <source>Stop Share</source>
        <translation>停止共享</translation>
    </message>
    <message>
        <source>Share</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Device Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cast audio</source>
        <translation>投放音频</translation>
    </message>
    <message>
        <source>Support BYOM function</source>
        <translation>支持分布式会议功能</translation>
    </message>
    <message>
        <source>  Disconnect  </source>
        <translation>  断开连接  </translation>
    </message>
    <message>
        <source>Remote control</source>
        <translation>遥控器</translation>
    </message>
    <message>
        <source>Mirror &amp;&amp; Control</source>
        <translation>镜像控制</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>遥控器</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>麦克风</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像机</translation>
    </message>
    <message>
        <source>Leave meeting</source>
        <translation>离开会议</translation>
    </message>
    <message>
        <source>&lt;head&gt;&lt;style&gt;p::selection {color: #99333333;}&lt;/style&gt;&lt;/head&gt;&lt;p style=&apos;color:#99333333;&apos;&gt;The BYOM driver is abnormal. For details, see &lt;a href = &apos;#&apos;&gt;FAQs&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;head&gt;&lt;style&gt;p::selection {color: #99333333;}&lt;/style&gt;&lt;/head&gt;&lt;p style=&apos;color:#99333333;&apos;&gt;分布式会议驱动异常，详情请参见&lt;a href = &apos;#&apos;&gt;常见问题&lt;/a&gt;&lt;/p&gt;</translation>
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
        <source>     %1 digits/letters</source>
        <translation type="unfinished"></translation>
    </message>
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
        <source>Insufficient computer performance. Reduce the computer's screen resolution or close some applications.</source>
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
    <message>
        <source>(Applicable to endpoints that support projection by code; ask your administrator which models)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Applicable to endpoints that support Wi-Fi P2P projection; ask your administrator which models)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>(Applicable to endpoints that support ultrasonic discovery; ask your administrator which models)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingDialog</name>
    <message>
        <source>Form</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Close button</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit the program</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Minimize to tray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Language</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  简体中文</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  English</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Takes effect after restart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep Screen on When Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ultrasonic Discovery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Using the ultrasonic detection function requires microphone permission.&lt;a href="microphone permission"&gt;&lt;span style=" text-decoration: underline; color:#0d94ff;"&gt;Enable it now&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Mouse Display</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Laser pointer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  Cursor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Digits/Letters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>6/8 digits/letters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Over 8 Digits/Letters</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Image Enhancement</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wi-Fi P2P</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Wi-Fi P2P projection code card</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After sharing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Auto-hide window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose Screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Desktop 1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Extended screen</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When enabled, the device prioritizes projection in hardcoding mode if the device supports it, improving the projection resolution and frame rate and delivering better projection experience. When disabled, the projection resolution and frame rate will decrease.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The connected state means that an application is connected to the endpoint, but service data (such as projection data) has not been transmitted.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When enabled, the projection code card appears on the client home screen once Wi-Fi P2P conditions are met.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When enabled, nearby endpoints that support Wi-Fi Direct can be detected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>When enabled, nearby endpoints that support ultrasonic wave can be detected.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>It is detected that the extended screen driver is not installed. Please use an administrator account to reinstall the application.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingMenuDialog</name>
    <message>
        <source>SettingMenuDialog</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logs</source>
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
        <source>Diagnosis</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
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
        <source>Settings</source>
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
