<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>App Id:</source>
        <translation>应用 ID：</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>New version:</source>
        <translation>新版本：</translation>
    </message>
    <message>
        <source>Personal Data Collection List</source>
        <translation>《个人数据收集清单》</translation>
    </message>
    <message>
        <source>Tarvek Corvalink User Agreement</source>
        <translation>《Tarvek Corvalink 用户协议》</translation>
    </message>
    <message>
        <source>Open Source License</source>
        <translation>《开源软件声明》</translation>
    </message>
    <message>
        <source>Privacy Statement</source>
        <translation>《隐私声明》</translation>
    </message>
    <message>
        <source>Copyright</source>
        <translation>版权</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Copyright © %1 The Corvalink authors.</source>
        <translation>版权所有 © %1 Corvalink 作者。</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>About Corvalink</source>
        <translation>关于 Corvalink</translation>
    </message>
</context>
<context>
    <name>AssociationDropDownMenu</name>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>Recent Codes</source>
        <translation>最近使用的投屏码</translation>
    </message>
</context>
<context>
    <name>AudioRecognitionDialog</name>
    <message>
        <source>The audio output is abnormal. You are advised to set the audio adapter to %1.</source>
        <translation>音频输出异常，建议将音频设备设置为 %1。</translation>
    </message>
</context>
<context>
    <name>AudioRecognitionDialogClass</name>
    <message>
        <source>Corvalink  </source>
        <translation>Corvalink  </translation>
    </message>
    <message>
        <source>No Sound</source>
        <translation>无声音</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source> OK </source>
        <translation> 确定 </translation>
    </message>
    <message>
        <source>Sound Pairing</source>
        <translation>声波配对</translation>
    </message>
</context>
<context>
    <name>BubbleDialogClass</name>
    <message>
        <source>When enabled, the device prioritizes projection in hardcoding mode if the device supports it, improving the projection resolution and frame rate and delivering better projection experience. When disabled, the projection resolution and frame rate will decrease.</source>
        <translation>开启后，如果设备支持，将优先以硬件编码方式投屏，提升投屏分辨率和帧率，带来更好的投屏体验。关闭后，投屏分辨率和帧率会降低。</translation>
    </message>
    <message>
        <source>Tip</source>
        <translation>提示</translation>
    </message>
</context>
<context>
    <name>CertUpdateDialog</name>
    <message>
        <source>The security certificate of the connected server has expired. Are you sure you want to continue?</source>
        <translation>所连接服务器的安全证书已过期。确定要继续吗？</translation>
    </message>
    <message>
        <source>Server certificate information:</source>
        <translation>服务器证书信息：</translation>
    </message>
    <message>
        <source>Issued to:</source>
        <translation>颁发给：</translation>
    </message>
    <message>
        <source>Issued by: </source>
        <translation>颁发者：</translation>
    </message>
    <message>
        <source>Validity: </source>
        <translation>有效期：</translation>
    </message>
    <message>
        <source>Failed to verify the security certificate of the Corvalink client. Update the certificate from the server.</source>
        <translation>Corvalink 客户端安全证书校验失败，请从服务器更新证书。</translation>
    </message>
    <message>
        <source>Trust</source>
        <translation>信任</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>From</source>
        <translation>从</translation>
    </message>
    <message>
        <source>to</source>
        <translation>至</translation>
    </message>
    <message>
        <source>Certificate Trust Authorization</source>
        <translation>证书信任授权</translation>
    </message>
    <message>
        <source>The initial certificate for this operation has expired. You can update the certificate to the latest version by downloading it from the server. Trust this operation anyway?</source>
        <translation>本次操作使用的初始证书已过期。您可以从服务器下载最新证书进行更新。仍要信任本次操作吗？</translation>
    </message>
    <message>
        <source>Failed to verify the security certificate of the Corvalink client. After uploading the logs, your certificate will be automatically updated for you.</source>
        <translation>Corvalink 客户端安全证书校验失败。上传日志后，系统将自动为您更新证书。</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>The endpoint&apos;s certificate has expired.</source>
        <translation>会议室设备的证书已过期。</translation>
    </message>
    <message>
        <source>It was valid until %1. Trust it anyway?</source>
        <translation>该证书的有效期至 %1。仍要信任吗？</translation>
    </message>
    <message>
        <source>The endpoint&apos;s certificate is not valid yet.</source>
        <translation>会议室设备的证书尚未生效。</translation>
    </message>
    <message>
        <source>It becomes valid on %1. Check this computer&apos;s date, or trust it anyway.</source>
        <translation>该证书自 %1 起生效。请检查本机日期，或仍然信任该证书。</translation>
    </message>
    <message>
        <source>The endpoint&apos;s certificate was issued for another name.</source>
        <translation>会议室设备的证书颁发给了其他名称。</translation>
    </message>
    <message>
        <source>It does not name the address this computer connected to. Trust it anyway?</source>
        <translation>证书中没有本机所连接的地址。仍要信任吗？</translation>
    </message>
    <message>
        <source>The endpoint&apos;s certificate is not trusted.</source>
        <translation>会议室设备的证书不受信任。</translation>
    </message>
    <message>
        <source>It was issued by an authority this computer does not know. Update the certificates from the endpoint, or trust this certificate.</source>
        <translation>该证书由本机未知的颁发机构签发。请从会议室设备更新证书，或信任此证书。</translation>
    </message>
    <message>
        <source>Failed to update the certificate. Switch to the LAN and try again, or trust this certificate.</source>
        <translation>证书更新失败。请切换到局域网后重试，或信任此证书。</translation>
    </message>
    <message>
        <source>Certificate update failed: the endpoint offers no certificate update. You can still trust this certificate.</source>
        <translation>证书更新失败：会议室设备未提供证书更新。您仍可以信任此证书。</translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation>证书</translation>
    </message>
</context>
<context>
    <name>CheckBasicInfoThead</name>
    <message>
        <source>Windows 10 or later</source>
        <translation>Windows 10 或更高版本</translation>
    </message>
</context>
<context>
    <name>CheckDeviceInfo</name>
    <message>
        <source>%1: this computer has no Wi-Fi radio, which Wi-Fi Direct needs</source>
        <translation>%1：此计算机没有 Wi-Fi 无线网卡，而 Wi-Fi 直连需要它</translation>
    </message>
</context>
<context>
    <name>CheckDeviceInfoDialog</name>
    <message>
        <source>No sound server is running on this computer, so no microphone can be heard. Start the sound server and check again.</source>
        <translation>此电脑上没有运行声音服务器，因此无法听到任何麦克风。请启动声音服务器后重新检查。</translation>
    </message>
    <message>
        <source>The current microphone can pick up ultrasonic waves normally.</source>
        <translation>当前麦克风可以正常拾取超声波。</translation>
    </message>
    <message>
        <source>The microphone cannot pick up sound normally. Check whether the microphone is available.</source>
        <translation>麦克风无法正常拾音，请检查麦克风是否可用。</translation>
    </message>
    <message>
        <source>Check whether the computer is equipped with a microphone and whether the microphone sampling rate is set to 48 kHz.</source>
        <translation>请检查计算机是否配备麦克风，以及麦克风采样率是否设置为 48 kHz。</translation>
    </message>
    <message>
        <source>The current ultrasonic wave picked up by the microphone is weak:
1. The microphone of the computer may be faulty. 
2. It may be due to the microphone&amp;apos;s audio settings. 
3. There may be no large screen sending ultrasonic wave nearby.</source>
        <translation>麦克风拾取到的超声波较弱：
1. 计算机的麦克风可能有故障。
2. 可能与麦克风的音频设置有关。
3. 附近可能没有发送超声波的大屏。</translation>
    </message>
    <message>
        <source>Not supported</source>
        <translation>不支持</translation>
    </message>
    <message>
        <source>Supported</source>
        <translation>支持</translation>
    </message>
    <message>
        <source>Connect to endpoint first</source>
        <translation>请先连接终端</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>The BYOM driver has not been installed. Reinstall the client and select Install BYOM driver.</source>
        <translation>未安装 BYOM 驱动。请重新安装客户端并选择安装 BYOM 驱动。</translation>
    </message>
    <message>
        <source>BYOM service not started</source>
        <translation>BYOM 服务未启动</translation>
    </message>
    <message>
        <source>The current endpoint version does not support multicast environment diagnosis. Only 24.1.0 and later versions support this diagnosis.</source>
        <translation>当前终端版本不支持组播环境诊断，仅 24.1.0 及以上版本支持此诊断。</translation>
    </message>
    <message>
        <source>The current endpoint does not support mirror &amp; control the Large Screen.</source>
        <translation>当前终端不支持对大屏进行反向投屏与控制。</translation>
    </message>
    <message>
        <source>Abnormal(%1) , Warning(%2)</source>
        <translation>异常：%1，警告：%2</translation>
    </message>
    <message>
        <source>Could not be read</source>
        <translation>无法读取</translation>
    </message>
    <message>
        <source>Diagnostics Completed</source>
        <translation>诊断完成</translation>
    </message>
    <message>
        <source>Available</source>
        <translation>可用</translation>
    </message>
    <message>
        <source>Unavailable</source>
        <translation>不可用</translation>
    </message>
    <message>
        <source>Abnormal</source>
        <translation>异常</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>The local computer and the endpoint are not on the same network or port 4999/1444 is disabled. Check the network or firewall policy, or contact the administrator.</source>
        <translation>本机与终端不在同一网络，或端口 4999/1444 被禁用。请检查网络或防火墙策略，或联系管理员。</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>已关闭</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Wi-Fi Direct projection matching failure</source>
        <translation>Wi-Fi 直连投屏匹配失败</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已开启</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已关闭</translation>
    </message>
    <message>
        <source> , Undiagnosed(%1)</source>
        <translation>，未检查：%1</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>No abnormalities were diagnosed</source>
        <translation>未诊断出异常</translation>
    </message>
    <message>
        <source>It is recommended to use the recommended router.</source>
        <translation>建议使用推荐的路由器。</translation>
    </message>
    <message>
        <source>The possible cause is that the network connected to the service does not support multicast, or the firewall of the computer has been enabled to block the Corvalink.</source>
        <translation>可能的原因是业务所连接的网络不支持组播，或计算机已开启防火墙拦截 Corvalink。</translation>
    </message>
    <message>
        <source>Undiagnosed</source>
        <translation>未诊断</translation>
    </message>
    <message>
        <source>Diagnostics canceled</source>
        <translation>诊断已取消</translation>
    </message>
    <message>
        <source>Abnormal(%1) , Warning(%2) , Undiagnosed(%3)</source>
        <translation>异常：%1，警告：%2，未检查：%3</translation>
    </message>
    <message>
        <source>Not checked</source>
        <translation>未检测</translation>
    </message>
    <message>
        <source>Checked: whether the endpoint and this computer reach each other on the projection ports 4999 and 1444.</source>
        <translation>检测项：会议室设备与本机能否通过投屏端口 4999 和 1444 互通。</translation>
    </message>
    <message>
        <source>Result: they do.</source>
        <translation>结果：可以互通。</translation>
    </message>
    <message>
        <source>Not checked: the endpoint gave no answer to this check.</source>
        <translation>未检测：会议室设备未响应此项检测。</translation>
    </message>
</context>
<context>
    <name>CheckDeviceInfoDialogClass</name>
    <message>
        <source>Intelligent Diagnosis</source>
        <translation>智能诊断</translation>
    </message>
    <message>
        <source>Basic Diagnosis</source>
        <translation>基础诊断</translation>
    </message>
    <message>
        <source>Network Diagnosis</source>
        <translation>网络诊断</translation>
    </message>
    <message>
        <source>Enhanced Diagnosis</source>
        <translation>增强诊断</translation>
    </message>
    <message>
        <source>    BYOM</source>
        <translation>    BYOM</translation>
    </message>
    <message>
        <source>    Ultrasonic Discovery</source>
        <translation>    超声波发现</translation>
    </message>
    <message>
        <source>    Multicast Environment</source>
        <translation>    组播环境</translation>
    </message>
    <message>
        <source>Diagnose the operating system version, software version, network adapter, and graphics card.</source>
        <translation>诊断操作系统版本、软件版本、网卡和显卡。</translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Diagnosing...</source>
        <translation>正在诊断…</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Diagnostics Completed</source>
        <translation>诊断完成</translation>
    </message>
    <message>
        <source>Run Again</source>
        <translation>重新诊断</translation>
    </message>
    <message>
        <source>Operating System Version</source>
        <translation>操作系统版本</translation>
    </message>
    <message>
        <source>Network Adapter</source>
        <translation>网卡</translation>
    </message>
    <message>
        <source>Graphics Card</source>
        <translation>显卡</translation>
    </message>
    <message>
        <source>Client Version</source>
        <translation>客户端版本</translation>
    </message>
    <message>
        <source>Enter the projection code of the endpoint to diagnose the connection between the client and endpoint and whether Wi-Fi P2P projection is supported.</source>
        <translation>输入终端的投屏码，诊断客户端与终端之间的连接，以及是否支持 Wi-Fi P2P 投屏。</translation>
    </message>
    <message>
        <source>Please enter the projection code</source>
        <translation>请输入投屏码</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>S</source>
        <translation>S</translation>
    </message>
    <message>
        <source>D</source>
        <translation>D</translation>
    </message>
    <message>
        <source>F</source>
        <translation>F</translation>
    </message>
    <message>
        <source>H</source>
        <translation>H</translation>
    </message>
    <message>
        <source>J</source>
        <translation>J</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
    <message>
        <source>L</source>
        <translation>L</translation>
    </message>
    <message>
        <source>-</source>
        <translation>-</translation>
    </message>
    <message>
        <source>11</source>
        <translation>11</translation>
    </message>
    <message>
        <source>Local IP Address</source>
        <translation>本机 IP 地址</translation>
    </message>
    <message>
        <source>Endpoint IP Address</source>
        <translation>终端 IP 地址</translation>
    </message>
    <message>
        <source>LAN Status</source>
        <translation>局域网状态</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>详情</translation>
    </message>
    <message>
        <source>Wi-Fi P2P Projection</source>
        <translation>Wi-Fi P2P 投屏</translation>
    </message>
    <message>
        <source>BYOM</source>
        <translation>BYOM</translation>
    </message>
    <message>
        <source>To diagnose more items, you are advised to connect the client to the endpoint first.</source>
        <translation>如需诊断更多项目，建议先将客户端连接到终端。</translation>
    </message>
    <message>
        <source>BYOM Capability on Client</source>
        <translation>客户端 BYOM 能力</translation>
    </message>
    <message>
        <source>BYOM Capability on Endpoint</source>
        <translation>终端 BYOM 能力</translation>
    </message>
    <message>
        <source>Multi-device Collaboration on Endpoint</source>
        <translation>终端多设备协同</translation>
    </message>
    <message>
        <source>Wireless network adapter</source>
        <translation>无线网卡</translation>
    </message>
    <message>
        <source>Network Adapter Model</source>
        <translation>网卡型号</translation>
    </message>
    <message>
        <source>Wi-Fi</source>
        <translation>Wi-Fi</translation>
    </message>
    <message>
        <source>Supported by Network Adapter</source>
        <translation>网卡支持</translation>
    </message>
    <message>
        <source>Endpoint Matched by Projection Code</source>
        <translation>投屏码匹配的终端</translation>
    </message>
    <message>
        <source>&lt;font&gt;If the diagnosis result cannot resolve your problem, &lt;/font&gt;&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;contact online customer service&lt;/font&gt;&lt;/a&gt;&lt;font&gt; for assistance.&lt;/font&gt;</source>
        <translation>&lt;font&gt;如果诊断结果无法解决您的问题，请&lt;/font&gt;&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;联系在线客服&lt;/font&gt;&lt;/a&gt;&lt;font&gt;获取帮助。&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Ultrasonic Discovery</source>
        <translation>超声波发现</translation>
    </message>
    <message>
        <source>Quickly locate the ultrasonic projection problem by detecting the microphone and analyzing the ultrasonic wave segment.</source>
        <translation>通过检测麦克风并分析超声波段，快速定位超声波投屏问题。</translation>
    </message>
    <message>
        <source>Microphone device</source>
        <translation>麦克风设备</translation>
    </message>
    <message>
        <source>Ensure that the microphone is not damaged or muted. The sound pickup effect varies depending on the microphone&apos;s audio settings and deteriorates if the microphone sensitivity is low.</source>
        <translation>请确保麦克风未损坏或静音。拾音效果因麦克风的音频设置而异，麦克风灵敏度较低时效果会变差。</translation>
    </message>
    <message>
        <source>Network Connection</source>
        <translation>网络连接</translation>
    </message>
    <message>
        <source>Multicast Environment</source>
        <translation>组播环境</translation>
    </message>
    <message>
        <source>Endpoint Multicast Diagnosis Capability</source>
        <translation>终端组播诊断能力</translation>
    </message>
    <message>
        <source>The current endpoint version does not support multicast environment diagnosis. Only 24.1.0 and later versions support this diagnosis.</source>
        <translation>当前终端版本不支持组播环境诊断，仅 24.1.0 及以上版本支持此诊断。</translation>
    </message>
    <message>
        <source>Endpoint Mirror &amp; Control Multicast Capability</source>
        <translation>终端反向投屏与控制组播能力</translation>
    </message>
    <message>
        <source>1. The multicast mode is not set on the endpoint. On the Projection app, tap the gear icon in the upper right corner, choose Advanced, and set Mirror &amp; Control to Multicast.
2. The Projection Network of the endpoint is not set to Wired Network or Wi-Fi. On the Projection app, tap the gear icon in the upper right corner, choose Advanced, and set Projection Network to Wired Network or Wi-Fi.
3. The device does not support mirroring in multicast mode while connected through Wi-Fi Direct or hotspot.</source>
        <translation>1. 终端未设置组播模式。在投屏应用中，点击右上角的齿轮图标，选择“高级”，将“反向投屏与控制”设置为“组播”。
2. 终端的投屏网络未设置为有线网络或 Wi-Fi。在投屏应用中，点击右上角的齿轮图标，选择“高级”，将“投屏网络”设置为有线网络或 Wi-Fi。
3. 通过 Wi-Fi 直连或热点连接时，设备不支持组播模式的反向投屏。</translation>
    </message>
    <message>
        <source>Service Network Multicast Capability</source>
        <translation>业务网络组播能力</translation>
    </message>
    <message>
        <source>The possible cause is that the network connected to the service does not support multicast, or the firewall of the computer has been enabled to block the Corvalink.</source>
        <translation>可能的原因是业务所连接的网络不支持组播，或计算机已开启防火墙拦截 Corvalink。</translation>
    </message>
</context>
<context>
    <name>CheckNetInfoThead</name>
    <message>
        <source>Exist</source>
        <translation>存在</translation>
    </message>
    <message>
        <source>On</source>
        <translation>已开启</translation>
    </message>
    <message>
        <source>No exceptions detected, but compatibility issues may exist.</source>
        <translation>未检测到异常，但可能存在兼容性问题。</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>Available</source>
        <translation>可用</translation>
    </message>
</context>
<context>
    <name>CollectLogDialog</name>
    <message>
        <source>Collecting logs, Please wait</source>
        <translation>正在收集日志，请稍候</translation>
    </message>
    <message>
        <source>Copy path</source>
        <translation>复制路径</translation>
    </message>
    <message>
        <source>Save logs to the local computer </source>
        <translation>将日志保存到本地计算机 </translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Collecting logs... Please wait.</source>
        <translation>正在收集日志…请稍候。</translation>
    </message>
    <message>
        <source>Failed to verify the security certificate. Please reinstall Corvalink.</source>
        <translation>安全证书校验失败，请重新安装 Corvalink。</translation>
    </message>
    <message>
        <source>Incorrect verification code. Enter the correct one.</source>
        <translation>验证码错误，请输入正确的验证码。</translation>
    </message>
    <message>
        <source>Failed to obtain the verification code. Check the network connection.</source>
        <translation>获取验证码失败，请检查网络连接。</translation>
    </message>
    <message>
        <source>The verification code has expired. Obtain a new one.</source>
        <translation>验证码已过期，请重新获取。</translation>
    </message>
    <message>
        <source>Incorrect verification code entered too many times. Try again later.</source>
        <translation>验证码错误次数过多，请稍后重试。</translation>
    </message>
    <message>
        <source>Verification code requested too frequently. Try again later.</source>
        <translation>获取验证码过于频繁，请稍后重试。</translation>
    </message>
    <message>
        <source>Logs uploaded successfully. Thank you for your feedback.</source>
        <translation>日志上传成功，感谢您的反馈。</translation>
    </message>
    <message>
        <source>Failed to upload the logs. Try again later.</source>
        <translation>日志上传失败，请稍后重试。</translation>
    </message>
    <message>
        <source>Network connection failed.</source>
        <translation>网络连接失败。</translation>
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
    <message>
        <source>Collect Logs</source>
        <translation>收集日志</translation>
    </message>
</context>
<context>
    <name>ErrorDialog</name>
    <message>
        <source>The number of connections has reached the maximum</source>
        <translation>连接数已达上限</translation>
    </message>
    <message>
        <source>The connection is terminated by the endpoint</source>
        <translation>连接已被终端断开</translation>
    </message>
    <message>
        <source>Corvalink is disconnected. Check your network connection.</source>
        <translation>Corvalink 已断开连接，请检查网络连接。</translation>
    </message>
    <message>
        <source>Sharing could not be stopped. Try again.</source>
        <translation>无法停止共享，请重试。</translation>
    </message>
    <message>
        <source>Sharing did not start: the endpoint did not answer. Try again.</source>
        <translation>共享未能开始：终端没有应答，请重试。</translation>
    </message>
    <message>
        <source>Remote control is not available: the endpoint did not give its status.</source>
        <translation>遥控不可用：终端未提供其状态。</translation>
    </message>
    <message>
        <source>Remote control is not available: the endpoint did not answer.</source>
        <translation>遥控不可用：终端没有应答。</translation>
    </message>
</context>
<context>
    <name>ErrorDialogClass</name>
    <message>
        <source>background: #F4F4FF;</source>
        <translation>background: #F4F4FF;</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>FailureExtendTipDialog</name>
    <message>
        <source>连接失败</source>
        <translation>连接失败</translation>
    </message>
    <message>
        <source> OK </source>
        <translation> 确定 </translation>
    </message>
    <message>
        <source>Connection Failed</source>
        <translation>连接失败</translation>
    </message>
</context>
<context>
    <name>FailurePromptForm</name>
    <message>
        <source>连接失败</source>
        <translation>连接失败</translation>
    </message>
    <message>
        <source>Network Diagnosis</source>
        <translation>网络诊断</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>View Help</source>
        <translation>查看帮助</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>The projection code is incorrect, or the computer and endpoint are not on the same network.</source>
        <translation>投屏码错误，或计算机与终端不在同一网络。</translation>
    </message>
    <message>
        <source>Projection failed, reconnecting to the network, please try again later.</source>
        <translation>投屏失败，正在重新连接网络，请稍后重试。</translation>
    </message>
    <message>
        <source>Incorrect projection code. Please try again.</source>
        <translation>投屏码错误，请重试。</translation>
    </message>
    <message>
        <source>Connect failed. Projection code is incorrect or expired. Please check it and try again.</source>
        <translation>连接失败。投屏码错误或已过期，请检查后重试。</translation>
    </message>
    <message>
        <source>The number of connections has reached the maximum</source>
        <translation>连接数已达上限</translation>
    </message>
    <message>
        <source>Projection is not supported because the endpoint is being upgraded or does not have the presentation capability. Check the endpoint status.</source>
        <translation>终端正在升级或不具备演示能力，暂不支持投屏。请检查终端状态。</translation>
    </message>
    <message>
        <source>The endpoint does not support projection. Check the endpoint projection configuration.</source>
        <translation>终端不支持投屏，请检查终端的投屏配置。</translation>
    </message>
    <message>
        <source>Projection capability disabled. Check the endpoint projection configuration.</source>
        <translation>投屏功能已关闭，请检查终端的投屏配置。</translation>
    </message>
    <message>
        <source>Poor network conditions. Try again later.</source>
        <translation>网络状况较差，请稍后重试。</translation>
    </message>
    <message>
        <source>This conference does not support presentation sharing.</source>
        <translation>本次会议不支持共享演示。</translation>
    </message>
    <message>
        <source>The endpoint is busy. Please try again later.</source>
        <translation>终端忙，请稍后重试。</translation>
    </message>
    <message>
        <source>Too many failed attempts to connect with an incorrect projection code. The client has been locked out. Try again in 5 minutes.</source>
        <translation>使用错误投屏码连接失败次数过多，客户端已被锁定，请 5 分钟后重试。</translation>
    </message>
    <message>
        <source>Connection failed or the endpoint rejected the connection. Connect the computer and endpoint to the same network.</source>
        <translation>连接失败或终端拒绝了连接。请将计算机和终端连接到同一网络。</translation>
    </message>
    <message>
        <source>Screen sharing request rejected.</source>
        <translation>共享屏幕请求被拒绝。</translation>
    </message>
    <message>
        <source>The permission to share the screen has been canceled.</source>
        <translation>共享屏幕的权限已被取消。</translation>
    </message>
    <message>
        <source>The projection function is disabled.</source>
        <translation>投屏功能已关闭。</translation>
    </message>
    <message>
        <source>Connection failed</source>
        <translation>连接失败</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>返回</translation>
    </message>
    <message>
        <source> OK </source>
        <translation> 确定 </translation>
    </message>
    <message>
        <source>&lt;head&gt;&lt;style&gt;p::selection {color: #333333;}&lt;/style&gt;&lt;/head&gt;&lt;p style=&apos;color:#333333;&apos;&gt; If you need to check, please &lt;a href = &apos;#&apos;&gt;see the help&lt;/a&gt;&lt;/p&gt;</source>
        <translation>&lt;head&gt;&lt;style&gt;p::selection {color: #333333;}&lt;/style&gt;&lt;/head&gt;&lt;p style=&apos;color:#333333;&apos;&gt;如需排查，请&lt;a href = &apos;#&apos;&gt;查看帮助&lt;/a&gt;&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Connection Failed</source>
        <translation>连接失败</translation>
    </message>
</context>
<context>
    <name>HelpInterfaceDialog</name>
    <message>
        <source>Why Is There No Sound During Projection 
on a Windows Computer?</source>
        <translation>为什么 Windows 电脑投屏时
没有声音？</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Note:
1. Ultrasonic Discovery is used only to search for nearby endpoints. Configure the projection network based on the projection mode.
2. This function is available only when the computer microphone is set to Standard.</source>
        <translation>说明：
1. 超声波发现仅用于搜索附近的终端，请根据投屏方式配置投屏网络。
2. 仅当计算机麦克风设置为“标准”时，此功能才可用。</translation>
    </message>
</context>
<context>
    <name>HelpInterfaceDialogClass</name>
    <message>
        <source>How to project</source>
        <translation>如何投屏</translation>
    </message>
    <message>
        <source>BYOM</source>
        <translation>BYOM</translation>
    </message>
    <message>
        <source>FAQs</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>New Functions</source>
        <translation>新功能</translation>
    </message>
    <message>
        <source>What should I do if the &quot;Connection failed&quot; message is displayed?</source>
        <translation>提示“连接失败”时怎么办？</translation>
    </message>
    <message>
        <source>How do I view the projection information on the endpoint?</source>
        <translation>如何查看终端的投屏信息？</translation>
    </message>
    <message>
        <source>How do I configure my computer network when the endpoint is connected to a wired network?</source>
        <translation>终端连接有线网络时，如何配置计算机网络？</translation>
    </message>
    <message>
        <source>How do I project content using the endpoint&apos;s Wi-Fi hotspot?</source>
        <translation>如何通过终端的 Wi-Fi 热点投屏？</translation>
    </message>
    <message>
        <source>Does the Corvalink support projection across network segments?</source>
        <translation>Corvalink 是否支持跨网段投屏？</translation>
    </message>
    <message>
        <source>What should I do if message &quot;Connection failed or the endpoint rejected the connection request&quot; is displayed?</source>
        <translation>提示“连接失败或终端拒绝了连接请求”时怎么办？</translation>
    </message>
    <message>
        <source>When will a pop-up window appear on the endpoint after the projection code is entered?</source>
        <translation>输入投屏码后，终端何时会弹出提示窗口？</translation>
    </message>
    <message>
        <source>Why can&apos;t projection code suggestions be displayed?</source>
        <translation>为什么无法显示投屏码推荐？</translation>
    </message>
    <message>
        <source>How do I change the projection type?</source>
        <translation>如何更改投屏类型？</translation>
    </message>
    <message>
        <source>How do I change the projection code to a string of letters?</source>
        <translation>如何将投屏码改为字母串？</translation>
    </message>
    <message>
        <source>Why cannot nearby endpoints be detected through the ultrasonic wave?</source>
        <translation>为什么无法通过超声波发现附近的终端？</translation>
    </message>
    <message>
        <source>Why is the multicast function of mirror &amp; control malfunctioning or lagging?</source>
        <translation>为什么反向投屏与控制的组播功能异常或卡顿？</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>1. Connect the computer and endpoint to the same network</source>
        <translation>1. 将计算机和终端连接到同一网络</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;Check the projection information of the endpoint&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;查看终端的投屏信息&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>2. Enter the projection code</source>
        <translation>2. 输入投屏码</translation>
    </message>
    <message>
        <source>3. Click Share</source>
        <translation>3. 点击“共享”</translation>
    </message>
    <message>
        <source>Procedure:</source>
        <translation>操作步骤：</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. On the endpoint, switch on multi-device collaboration: &lt;span style=&quot; font-weight:600;&quot;&gt;Settings &amp;gt; Projection &amp;gt; Multi-device collaboration&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. 在终端上开启多设备协同：&lt;span style=&quot; font-weight:600;&quot;&gt;设置 &amp;gt; 投屏 &amp;gt; 多设备协同&lt;/span&gt;。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>2. Connect the Windows client to the endpoint with the projection code.</source>
        <translation>2. 使用投屏码将 Windows 客户端连接到终端。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. In the other vendor&apos;s conferencing software, choose &lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt; as the speaker, &lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt; as the microphone and &lt;span style=&quot; font-weight:600;&quot;&gt;VyraCamera(App)&lt;/span&gt; as the camera.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. 在其他厂商的会议软件中，将扬声器选择为&lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt;，麦克风选择为&lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt;，摄像头选择为&lt;span style=&quot; font-weight:600;&quot;&gt;VyraCamera(App)&lt;/span&gt;。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>FAQS</source>
        <translation>常见问题</translation>
    </message>
    <message>
        <source>What should I do if the &quot;Connection failed&quot; 
message is displayed?</source>
        <translation>提示“连接失败”时
怎么办？</translation>
    </message>
    <message>
        <source>How do I configure my computer network when the 
endpoint is connected to a wired network?</source>
        <translation>终端连接有线网络时，
如何配置计算机网络？</translation>
    </message>
    <message>
        <source>How do I project content using the endpoint&apos;s 
Wi-Fi hotspot?</source>
        <translation>如何通过终端的
Wi-Fi 热点投屏？</translation>
    </message>
    <message>
        <source>Does the Corvalink support projection across 
network segments?</source>
        <translation>Corvalink 是否支持
跨网段投屏？</translation>
    </message>
    <message>
        <source>What should I do if message &quot;Connection failed or the 
endpoint rejected the connection request&quot; is displayed?</source>
        <translation>提示“连接失败或终端拒绝了
连接请求”时怎么办？</translation>
    </message>
    <message>
        <source>When will a pop-up window appear on the endpoint 
after the projection code is entered?</source>
        <translation>输入投屏码后，终端何时会
弹出提示窗口？</translation>
    </message>
    <message>
        <source>How Does Third-Party Meeting Software Use BYOM?</source>
        <translation>第三方会议软件如何使用 BYOM？</translation>
    </message>
    <message>
        <source>How Do I Choose Either of the Two Screens for Projection?</source>
        <translation>如何选择两块屏幕中的一块进行投屏？</translation>
    </message>
    <message>
        <source>Why cannot nearby endpoints be detected through 
the ultrasonic wave?</source>
        <translation>为什么无法通过超声波
发现附近的终端？</translation>
    </message>
    <message>
        <source>How to handle BYOM driver exception?</source>
        <translation>BYOM 驱动异常如何处理？</translation>
    </message>
    <message>
        <source>Why is the multicast function of mirror &amp; control 
malfunctioning or lagging?</source>
        <translation>为什么反向投屏与控制的组播功能
异常或卡顿？</translation>
    </message>
    <message>
        <source>Perform the following steps to locate the fault:</source>
        <translation>请按以下步骤定位故障：</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. Make sure that the computer and the endpoint are on the same network. &lt;a href=&quot;2&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;View the projection information&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. 确保计算机和终端在同一网络中。&lt;a href=&quot;2&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;查看投屏信息&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;If the endpoint is on a wired network, &lt;a href=&quot;4&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;configure the computer network&lt;/span&gt;&lt;/a&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;如果终端连接的是有线网络，请&lt;a href=&quot;4&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;配置计算机网络&lt;/span&gt;&lt;/a&gt;。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;If the computer cannot join that network, &lt;a href=&quot;7&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;use the endpoint&apos;s hotspot&lt;/span&gt;&lt;/a&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;如果计算机无法加入该网络，请&lt;a href=&quot;7&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;使用终端的热点&lt;/span&gt;&lt;/a&gt;。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>2. Check that the endpoint&apos;s projection type is set to this client.</source>
        <translation>2. 检查终端的投屏类型是否设置为本客户端。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;Change the projection type&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;更改投屏类型&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>3. Check that the projection code consists of eight letters.</source>
        <translation>3. 检查投屏码是否由八个字母组成。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;Change the projection code to eight letters&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;将投屏码改为八个字母&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Note: On a large LAN, ask your IT staff to check that the projection port is open between the computer and the endpoint.</source>
        <translation>说明：在大型局域网中，请让 IT 人员检查计算机与终端之间的投屏端口是否开放。</translation>
    </message>
    <message>
        <source>The projection network and the projection code are shown on the endpoint&apos;s home screen and on its projection guide page.</source>
        <translation>投屏网络和投屏码显示在终端的主屏幕及其投屏指引页面上。</translation>
    </message>
    <message>
        <source>Note: Some endpoint models show them only after the page is opened with the remote control or the touch panel.</source>
        <translation>说明：部分终端型号需要通过遥控器或触控屏打开该页面后才会显示。</translation>
    </message>
    <message>
        <source>Perform any of the following methods:</source>
        <translation>可采用以下任一方法：</translation>
    </message>
    <message>
        <source>1. Connect the computer with a network cable to the network of the endpoint.</source>
        <translation>1. 使用网线将计算机连接到终端所在的网络。</translation>
    </message>
    <message>
        <source>2. Connect the computer to a Wi-Fi network that belongs to the same network as the endpoint.</source>
        <translation>2. 将计算机连接到与终端同属一个网络的 Wi-Fi。</translation>
    </message>
    <message>
        <source>3. Otherwise, switch off the hotspot isolation of the endpoint and connect the computer to the endpoint&apos;s hotspot.</source>
        <translation>3. 否则，关闭终端的热点隔离，并将计算机连接到终端的热点。</translation>
    </message>
    <message>
        <source>Note: Choose the procedure for your endpoint; your administrator knows which group of models it belongs to.</source>
        <translation>说明：请选择适用于您终端的步骤；管理员了解终端属于哪一类型号。</translation>
    </message>
    <message>
        <source>Procedure 1</source>
        <translation>方法一</translation>
    </message>
    <message>
        <source>1. Turn on the endpoint&apos;s hotspot and set the endpoint&apos;s projection network to the hotspot.</source>
        <translation>1. 开启终端的热点，并将终端的投屏网络设置为热点。</translation>
    </message>
    <message>
        <source>2. Connect the computer to the endpoint&apos;s hotspot and enter the projection code.</source>
        <translation>2. 将计算机连接到终端的热点，然后输入投屏码。</translation>
    </message>
    <message>
        <source>Procedure 2</source>
        <translation>方法二</translation>
    </message>
    <message>
        <source>Note: For endpoints that are configured through their web interface.</source>
        <translation>说明：适用于通过 Web 界面配置的终端。</translation>
    </message>
    <message>
        <source>1. Turn on the endpoint&apos;s hotspot.</source>
        <translation>1. 开启终端的热点。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;2. In the endpoint&apos;s web interface, set the projection code policy to &lt;span style=&quot; font-weight:600;&quot;&gt;AP&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;2. 在终端的 Web 界面中，将投屏码策略设置为&lt;span style=&quot; font-weight:600;&quot;&gt;AP&lt;/span&gt;。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>3. Connect the computer to the endpoint&apos;s hotspot and enter the projection code.</source>
        <translation>3. 将计算机连接到终端的热点，然后输入投屏码。</translation>
    </message>
    <message>
        <source>Procedure 3 (endpoints with a touch panel)</source>
        <translation>方法三（带触控屏的终端）</translation>
    </message>
    <message>
        <source>1. On the touch panel, turn Wi-Fi off.</source>
        <translation>1. 在触控屏上关闭 Wi-Fi。</translation>
    </message>
    <message>
        <source>2. Turn the hotspot on.</source>
        <translation>2. 开启热点。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. Set the projection network to &lt;span style=&quot; font-weight:600;&quot;&gt;Hotspot&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. 将投屏网络设置为&lt;span style=&quot; font-weight:600;&quot;&gt;热点&lt;/span&gt;。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>4. Connect the computer to the endpoint&apos;s hotspot and enter the projection code.</source>
        <translation>4. 将计算机连接到终端的热点，然后输入投屏码。</translation>
    </message>
    <message>
        <source>While its Wi-Fi is off, the endpoint leaves the wireless network it used before.</source>
        <translation>关闭 Wi-Fi 后，终端会断开之前使用的无线网络。</translation>
    </message>
    <message>
        <source>Note: Endpoints without a touch panel may need their controller for these settings.</source>
        <translation>说明：没有触控屏的终端可能需要通过其控制器进行这些设置。</translation>
    </message>
    <message>
        <source>1. Yes. Projection across network segments works through Wi-Fi P2P with a recent client version.</source>
        <translation>1. 支持。使用较新版本的客户端，可通过 Wi-Fi P2P 跨网段投屏。</translation>
    </message>
    <message>
        <source>2. System requirements: Windows 10.0.10240.0 or later</source>
        <translation>2. 系统要求：Windows 10.0.10240.0 或更高版本</translation>
    </message>
    <message>
        <source>Linux: a desktop with Wi-Fi Direct support</source>
        <translation>Linux：支持 Wi-Fi 直连的桌面环境</translation>
    </message>
    <message>
        <source>3. How to use it: turn on Wi-Fi on the computer and on the endpoint, enter the projection code and tap the suggested code.</source>
        <translation>3. 使用方法：在计算机和终端上开启 Wi-Fi，输入投屏码，然后点击推荐的投屏码。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. &lt;a href=&quot;4&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;Check the projection information&lt;/span&gt;&lt;/a&gt; of the endpoint and the projection code you entered.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. &lt;a href=&quot;4&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;检查终端的投屏信息&lt;/span&gt;&lt;/a&gt;以及您输入的投屏码。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>2. The endpoint may ask you to authorise the connection; accept it on the endpoint.</source>
        <translation>2. 终端可能会要求您授权此次连接，请在终端上接受。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;When does the endpoint show a pop-up window?&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;终端何时会弹出提示窗口？&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>3. Make sure that the computer and the endpoint are on the same network and enter the code again.</source>
        <translation>3. 确保计算机和终端在同一网络中，然后重新输入投屏码。</translation>
    </message>
    <message>
        <source>If the connection still fails, run the network diagnosis of the client.</source>
        <translation>如果仍然连接失败，请运行客户端的网络诊断。</translation>
    </message>
    <message>
        <source>Some endpoint models ask for authorisation when a computer connects from another network.</source>
        <translation>部分终端型号在计算机从其他网络连接时会要求授权。</translation>
    </message>
    <message>
        <source>Whether the pop-up window appears depends on the computer&apos;s policy: normally at the first connection, on some computers at every connection.</source>
        <translation>是否弹出提示窗口取决于计算机的策略：通常在首次连接时弹出，部分计算机每次连接都会弹出。</translation>
    </message>
    <message>
        <source>1. Wi-Fi must be on at the computer and at the endpoint.</source>
        <translation>1. 计算机和终端都必须开启 Wi-Fi。</translation>
    </message>
    <message>
        <source>2. Only some endpoint models offer code suggestions.</source>
        <translation>2. 仅部分终端型号提供投屏码推荐。</translation>
    </message>
    <message>
        <source>3. The macOS client shows no code suggestions.</source>
        <translation>3. macOS 客户端不显示投屏码推荐。</translation>
    </message>
    <message>
        <source>4. After the endpoint has refreshed its projection code, enter the new code by hand.</source>
        <translation>4. 终端刷新投屏码后，请手动输入新的投屏码。</translation>
    </message>
    <message>
        <source>Installation: install the client as an administrator and select the BYOM driver option.</source>
        <translation>安装：以管理员身份安装客户端，并勾选 BYOM 驱动选项。</translation>
    </message>
    <message>
        <source>Supported endpoints: ask your administrator which endpoint models offer BYOM.</source>
        <translation>支持的终端：请咨询管理员哪些终端型号提供 BYOM。</translation>
    </message>
    <message>
        <source>Required OS: 64-bit Windows 10 and Windows 11.</source>
        <translation>操作系统要求：64 位 Windows 10 和 Windows 11。</translation>
    </message>
    <message>
        <source>Client version: a recent client version.</source>
        <translation>客户端版本：较新的客户端版本。</translation>
    </message>
    <message>
        <source>1. In the endpoint&apos;s web interface, switch on multi-device collaboration.</source>
        <translation>1. 在终端的 Web 界面中开启多设备协同。</translation>
    </message>
    <message>
        <source>Note: The setting is among the endpoint&apos;s collaboration settings.</source>
        <translation>说明：该设置位于终端的协同设置中。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. In the meeting software, choose &lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt; as the speaker, &lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt; as the microphone and &lt;span style=&quot; font-weight:600;&quot;&gt;VyraCamera(App)&lt;/span&gt; as the camera.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. 在会议软件中，将扬声器选择为&lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt;，麦克风选择为&lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt;，摄像头选择为&lt;span style=&quot; font-weight:600;&quot;&gt;VyraCamera(App)&lt;/span&gt;。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>1. Open the endpoint&apos;s web interface in the endpoint&apos;s own browser at 127.0.0.1.</source>
        <translation>1. 在终端自带的浏览器中访问 127.0.0.1，打开终端的 Web 界面。</translation>
    </message>
    <message>
        <source>2. Set the projection type to this client and save the setting.</source>
        <translation>2. 将投屏类型设置为本客户端并保存设置。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;2. Set &lt;span style=&quot; font-weight:600;&quot;&gt;Projection code format&lt;/span&gt; to &lt;span style=&quot; font-weight:600;&quot;&gt;8 letters&lt;/span&gt; and save the setting.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;2. 将&lt;span style=&quot; font-weight:600;&quot;&gt;投屏码格式&lt;/span&gt;设置为&lt;span style=&quot; font-weight:600;&quot;&gt;8 位字母&lt;/span&gt;并保存设置。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>1. BYOM does not work while the computer is being controlled remotely.</source>
        <translation>1. 计算机被远程控制时，BYOM 无法使用。</translation>
    </message>
    <message>
        <source>2. Otherwise, enable the virtual devices again in Device Manager:</source>
        <translation>2. 否则，请在设备管理器中重新启用虚拟设备：</translation>
    </message>
    <message>
        <source>(1) Open Device Manager.</source>
        <translation>(1) 打开设备管理器。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;(2) Under the sound controllers, disable &lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt; and enable it again.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;(2) 在声音控制器下，禁用&lt;span style=&quot; font-weight:600;&quot;&gt;Sonelle(App)&lt;/span&gt;后再重新启用。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;(3) Under the cameras, disable &lt;span style=&quot; font-weight:600;&quot;&gt;VyraCamera(App)&lt;/span&gt; and enable it again.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;(3) 在摄像头下，禁用&lt;span style=&quot; font-weight:600;&quot;&gt;VyraCamera(App)&lt;/span&gt;后再重新启用。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>(4) Restart the client and connect again.</source>
        <translation>(4) 重启客户端并重新连接。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. In the client settings, choose the screen next to &lt;span style=&quot; font-weight:900;&quot;&gt;Choose Screen&lt;/span&gt; and click &lt;span style=&quot; font-weight:900;&quot;&gt;Save&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. 在客户端设置中，在&lt;span style=&quot; font-weight:900;&quot;&gt;选择屏幕&lt;/span&gt;旁选择屏幕，然后点击&lt;span style=&quot; font-weight:900;&quot;&gt;保存&lt;/span&gt;。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>If the settings do not offer this choice, arrange the screens in the display settings of the desktop:</source>
        <translation>如果设置中没有此选项，请在桌面的显示设置中排列屏幕：</translation>
    </message>
    <message>
        <source>2. Open the display settings of the Linux desktop.</source>
        <translation>2. 打开 Linux 桌面的显示设置。</translation>
    </message>
    <message>
        <source>Drag the screens so that the screen to be projected is on the left.</source>
        <translation>拖动屏幕，使要投屏的屏幕位于左侧。</translation>
    </message>
    <message>
        <source>3. Apply the arrangement; the left screen is the one projected.</source>
        <translation>3. 应用该排列；左侧的屏幕即为投屏的屏幕。</translation>
    </message>
    <message>
        <source>Note: Align the top edges of the screens; otherwise the endpoint shows a black screen.</source>
        <translation>说明：请将各屏幕的顶边对齐，否则终端会显示黑屏。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. Turn on Ultrasonic Discovery on both sides: in the client under &lt;span style=&quot; font-weight:600;&quot;&gt;Settings &amp;gt; Ultrasonic Discovery&lt;/span&gt;, and on the endpoint in its projection settings. Desktop computers are not supported.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. 在两端开启超声波发现：在客户端的&lt;span style=&quot; font-weight:600;&quot;&gt;设置 &amp;gt; 超声波发现&lt;/span&gt;中开启，并在终端的投屏设置中开启。不支持台式计算机。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>2. Make sure that the endpoint&apos;s speaker is not muted.</source>
        <translation>2. 确保终端的扬声器未静音。</translation>
    </message>
    <message>
        <source>3. The computer&apos;s microphone must pick up sound at 48 kHz.</source>
        <translation>3. 计算机的麦克风必须能以 48 kHz 拾音。</translation>
    </message>
    <message>
        <source>4. Keep only one endpoint with ultrasonic discovery in a room.</source>
        <translation>4. 同一房间内只保留一台开启超声波发现的终端。</translation>
    </message>
    <message>
        <source>If nearby endpoints are still not found, enter the projection code by hand.</source>
        <translation>如果仍然找不到附近的终端，请手动输入投屏码。</translation>
    </message>
    <message>
        <source>Ultrasonic discovery only finds endpoints; the projection itself uses the network.</source>
        <translation>超声波发现仅用于发现终端，投屏本身仍通过网络进行。</translation>
    </message>
    <message>
        <source>Multicast mirror &amp; control needs routing devices that forward multicast. Use the recommended devices:</source>
        <translation>组播反向投屏与控制需要支持组播转发的路由设备。请使用推荐的设备：</translation>
    </message>
    <message>
        <source>1. A router that supports multicast.</source>
        <translation>1. 支持组播的路由器。</translation>
    </message>
    <message>
        <source>2. An access point that supports multicast.</source>
        <translation>2. 支持组播的无线接入点。</translation>
    </message>
    <message>
        <source>Your administrator can name the recommended models.</source>
        <translation>管理员可以告知推荐的型号。</translation>
    </message>
    <message>
        <source>Why Is There No Sound During Projection on a Windows Computer?</source>
        <translation>为什么 Windows 电脑投屏时没有声音？</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. The BYOM driver may be missing. Run the BYOM diagnosis (&lt;span style=&quot; font-weight:600;&quot;&gt;Intelligent Diagnosis &amp;gt; Enhanced Diagnosis &amp;gt; BYOM&lt;/span&gt;); if it fails, install the client again as an administrator.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;1. 可能缺少 BYOM 驱动。请运行 BYOM 诊断（&lt;span style=&quot; font-weight:600;&quot;&gt;智能诊断 &amp;gt; 增强诊断 &amp;gt; BYOM&lt;/span&gt;）；如果诊断失败，请以管理员身份重新安装客户端。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>2. On Windows 10 and later, a muted system speaker can stop the audio capture; unmute it.</source>
        <translation>2. 在 Windows 10 及更高版本中，系统扬声器静音可能导致无法采集音频，请取消静音。</translation>
    </message>
    <message>
        <source>Wi-Fi P2P</source>
        <translation>Wi-Fi P2P</translation>
    </message>
    <message>
        <source>Mirror &amp;&amp; Control</source>
        <translation>反向投屏与控制</translation>
    </message>
    <message>
        <source>Ultrasonic Discovery</source>
        <translation>超声波发现</translation>
    </message>
    <message>
        <source>With BYOM, meeting software of other vendors uses the endpoint&apos;s camera, microphone and speaker as virtual peripherals through the Windows client. Your administrator knows which endpoint models offer it.</source>
        <translation>通过 BYOM，其他厂商的会议软件可以经由 Windows 客户端，将终端的摄像头、麦克风和扬声器作为虚拟外设使用。管理员了解哪些终端型号提供此功能。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;How Does Third-Party Meeting Software Use BYOM?&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;&lt;a href=&quot;1&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;第三方会议软件如何使用 BYOM？&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Wi-Fi P2P projects with Wi-Fi on at the computer and at the endpoint, without a shared LAN. It needs a recent client version.</source>
        <translation>在计算机和终端开启 Wi-Fi 后，无需共享局域网即可通过 Wi-Fi P2P 投屏。需要较新版本的客户端。</translation>
    </message>
    <message>
        <source>Required OS: Computer: Windows 10.0.10240.0 or later</source>
        <translation>操作系统要求：计算机：Windows 10.0.10240.0 或更高版本</translation>
    </message>
    <message>
        <source>1. Turn on Wi-Fi on the computer and on the endpoint.</source>
        <translation>1. 在计算机和终端上开启 Wi-Fi。</translation>
    </message>
    <message>
        <source>2. Enter the projection code of the endpoint.</source>
        <translation>2. 输入终端的投屏码。</translation>
    </message>
    <message>
        <source>3. Tap the suggested projection code to connect.</source>
        <translation>3. 点击推荐的投屏码进行连接。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Note: If no code is suggested, see &lt;a href=&quot;9&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;How to project&lt;/span&gt;&lt;/a&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;说明：如果没有推荐的投屏码，请参见&lt;a href=&quot;9&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;如何投屏&lt;/span&gt;&lt;/a&gt;。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Wi-Fi P2P is used only with endpoints that offer it.</source>
        <translation>仅在终端提供 Wi-Fi P2P 时使用该功能。</translation>
    </message>
    <message>
        <source>Mirror &amp; Control</source>
        <translation>反向投屏与控制</translation>
    </message>
    <message>
        <source>View, annotate and control the endpoint&apos;s screen from the client.</source>
        <translation>在客户端上查看、批注和控制终端的屏幕。</translation>
    </message>
    <message>
        <source>Required OS: 32-bit and 64-bit versions of Windows 10 and 11, macOS 10.15 or later</source>
        <translation>操作系统要求：32 位和 64 位 Windows 10 和 11，macOS 10.15 或更高版本</translation>
    </message>
    <message>
        <source>1. Connect to the endpoint and start projecting.</source>
        <translation>1. 连接终端并开始投屏。</translation>
    </message>
    <message>
        <source>2. Click the mirror button in the client.</source>
        <translation>2. 点击客户端中的反向投屏按钮。</translation>
    </message>
    <message>
        <source>3. The endpoint&apos;s screen opens in a window on the computer.</source>
        <translation>3. 终端的屏幕会在计算机上的窗口中打开。</translation>
    </message>
    <message>
        <source>4. Annotate or control the endpoint in that window.</source>
        <translation>4. 在该窗口中批注或控制终端。</translation>
    </message>
    <message>
        <source>Note: The mirror button is missing when the endpoint does not offer the function.</source>
        <translation>说明：如果终端不提供此功能，则不显示反向投屏按钮。</translation>
    </message>
    <message>
        <source>Ultrasonic Discovery finds nearby endpoints without typing the projection code.</source>
        <translation>超声波发现无需输入投屏码即可发现附近的终端。</translation>
    </message>
    <message>
        <source>Note: Ultrasonic Discovery only finds endpoints; the projection network is set up as usual.</source>
        <translation>说明：超声波发现仅用于发现终端，投屏网络仍按常规方式配置。</translation>
    </message>
    <message>
        <source>1. Turn on Ultrasonic Discovery in the client and on the endpoint.</source>
        <translation>1. 在客户端和终端上开启超声波发现。</translation>
    </message>
    <message>
        <source>2. Set up the projection network between the computer and the endpoint.</source>
        <translation>2. 在计算机和终端之间配置投屏网络。</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. Tap the projection code under &lt;span style=&quot; font-weight:600;&quot;&gt;Nearby endpoints found&lt;/span&gt;.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;3. 点击&lt;span style=&quot; font-weight:600;&quot;&gt;发现的附近终端&lt;/span&gt;下的投屏码。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>The client then connects to the endpoint you tapped.</source>
        <translation>客户端随后会连接到您点击的终端。</translation>
    </message>
    <message>
        <source>If no endpoint is found, see the FAQ on ultrasonic discovery.</source>
        <translation>如果未发现任何终端，请参见关于超声波发现的常见问题。</translation>
    </message>
</context>
<context>
    <name>InputAssociationDialog</name>
    <message>
        <source>Available projection codes</source>
        <translation>可用的投屏码</translation>
    </message>
    <message>
        <source>Recent Codes</source>
        <translation>最近使用的投屏码</translation>
    </message>
</context>
<context>
    <name>LicenseAgreementDialog</name>
    <message>
        <source>License Agreement</source>
        <translation>许可协议</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>About License Agreement</source>
        <translation>关于许可协议</translation>
    </message>
    <message>
        <source>This app requires an &lt;b&gt;Internet connection&lt;/b&gt;. Enabling projection-related services will enable local &lt;b&gt;voice&lt;/b&gt; and &lt;b&gt;screen recording&lt;/b&gt;, as well as reading and transferring &lt;b&gt;screen images&lt;/b&gt; and &lt;b&gt;audio data&lt;/b&gt; to the endpoint.</source>
        <translation>本应用需要&lt;b&gt;联网&lt;/b&gt;。开启投屏相关服务后，将在本地启用&lt;b&gt;录音&lt;/b&gt;和&lt;b&gt;屏幕录制&lt;/b&gt;，并读取&lt;b&gt;屏幕图像&lt;/b&gt;和&lt;b&gt;音频数据&lt;/b&gt;传输到终端。</translation>
    </message>
    <message>
        <source>By clicking Agree, you agree to the </source>
        <translation>点击“同意”即表示您同意</translation>
    </message>
    <message>
        <source>. For details about personal information processing, please view the </source>
        <translation>。有关个人信息处理的详细信息，请查看</translation>
    </message>
    <message>
        <source>Privacy Statement</source>
        <translation>隐私声明</translation>
    </message>
    <message>
        <source>. Clicking Cancel will close the app.</source>
        <translation>。点击“取消”将关闭应用。</translation>
    </message>
    <message>
        <source>Agree</source>
        <translation>同意</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>The PC&apos;s sound cannot be shared: its capture could not be opened.</source>
        <translation>无法共享电脑的声音：无法打开声音采集。</translation>
    </message>
    <message>
        <source>The PC&apos;s sound cannot be shared: no sound server is running on this computer.</source>
        <translation>无法共享电脑的声音：此电脑上没有运行声音服务器。</translation>
    </message>
    <message>
        <source>Sharing did not start: this PC could not start its screen capture.</source>
        <translation>共享未能开始：此电脑无法启动屏幕采集。</translation>
    </message>
    <message>
        <source>     %1 digits/letters</source>
        <translation>     %1位数字/字母</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;The letter casting code supports input from a computer keyboard or &lt;a href=&quot;#&quot;&gt;&lt;span style=&quot;color:#0d94ff;&quot;&gt;on-screen keyboard&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;字母投屏码支持使用电脑键盘或&lt;a href=&quot;#&quot;&gt;&lt;span style=&quot;color:#0d94ff;&quot;&gt;屏幕键盘&lt;/span&gt;&lt;/a&gt;输入&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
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
        <translation>共享</translation>
    </message>
    <message>
        <source>Device Connected</source>
        <translation>设备已连接</translation>
    </message>
    <message>
        <source>Connect:</source>
        <translation>连接：</translation>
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
    <message>
        <source>Corvalink</source>
        <translation>Corvalink</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Digit %1</source>
        <translation>数字 %1</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>Share or stop sharing</source>
        <translation>共享或停止共享</translation>
    </message>
    <message>
        <source>The shared monitor was unplugged: sharing the primary monitor</source>
        <translation>共享的显示器已拔出：正在共享主显示器</translation>
    </message>
    <message>
        <source>Ultrasonic Discovery cannot hear: the default recording device is no microphone.</source>
        <translation>超声波发现无法侦听：默认录音设备不是麦克风。</translation>
    </message>
    <message>
        <source>Reconnecting…</source>
        <translation>正在重新连接…</translation>
    </message>
</context>
<context>
    <name>MultipleUserProtectionTipsDialogClass</name>
    <message>
        <source>xx用户使用中，请关闭后重试</source>
        <translation>xx用户使用中，请关闭后重试</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Another User Is Sharing</source>
        <translation>其他用户正在共享</translation>
    </message>
</context>
<context>
    <name>OpenWifiDialog</name>
    <message>
        <source>Enable WLAN for a better projection experience?</source>
        <translation>开启 WLAN 以获得更好的投屏体验？</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>开启</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Turn On Wi-Fi</source>
        <translation>开启 Wi-Fi</translation>
    </message>
</context>
<context>
    <name>PrefferSettingForMac</name>
    <message>
        <source>Enabling Permissions</source>
        <translation>开启权限</translation>
    </message>
    <message>
        <source>Screencast</source>
        <translation>屏幕录制</translation>
    </message>
    <message>
        <source>unopened</source>
        <translation>未开启</translation>
    </message>
    <message>
        <source>This is used to share your screen during projection. Without this permission, the projection function will be affected.</source>
        <translation>用于在投屏时共享您的屏幕。未授予此权限将影响投屏功能。</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像头</translation>
    </message>
    <message>
        <source>Enables or disables the large-screen camera.</source>
        <translation>开启或关闭大屏摄像头。</translation>
    </message>
    <message>
        <source>Microphone </source>
        <translation>麦克风 </translation>
    </message>
    <message>
        <source>This is used to detect projection codes using ultrasonic waves and to play audio during projection. Without this permission, the ultrasonic projection function will be unavailable, and audio cannot be shared during projection.</source>
        <translation>用于通过超声波检测投屏码，以及在投屏时播放音频。未授予此权限，超声波投屏功能将不可用，投屏时也无法共享音频。</translation>
    </message>
    <message>
        <source>Accessibility</source>
        <translation>辅助功能</translation>
    </message>
    <message>
        <source>This is used to reversely control your device through the endpoint during projection. Without this permission, the projection function will be affected.</source>
        <translation>用于在投屏时通过终端反向控制您的设备。未授予此权限将影响投屏功能。</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>跳过</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>偏好设置</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>     %1 digits/letters</source>
        <translation>     %1位数字/字母</translation>
    </message>
    <message>
        <source>Too many failed attempts to connect with an incorrect projection code. The client has been locked out. Try again in 5 minutes.</source>
        <translation>使用错误投屏码连接失败次数过多，客户端已被锁定，请 5 分钟后重试。</translation>
    </message>
    <message>
        <source>The number of projection sources has exceeded the upper limit. Stop projection from some devices and try again.</source>
        <translation>投屏源数量已超过上限，请停止部分设备的投屏后重试。</translation>
    </message>
    <message>
        <source>Authorization is not confirmed. Apply for a new authorization and confirm it on the endpoint.</source>
        <translation>授权未确认，请重新申请授权并在终端上确认。</translation>
    </message>
    <message>
        <source>The number of connected devices has exceeded the upper limit. Please disconnect some of them and try again.</source>
        <translation>已连接设备数量已超过上限，请断开部分设备后重试。</translation>
    </message>
    <message>
        <source>The screen is being shared. The mirroring &amp; control function is not currently supported.</source>
        <translation>正在共享屏幕，暂不支持反向投屏与控制功能。</translation>
    </message>
    <message>
        <source>Authorization failed. Disconnect from the endpoint, reconnect to it, and try again.</source>
        <translation>授权失败，请断开与终端的连接，重新连接后再试。</translation>
    </message>
    <message>
        <source>Client for screen mirroring does not exist</source>
        <translation>反向投屏客户端不存在</translation>
    </message>
    <message>
        <source>Endpoint is being upgraded</source>
        <translation>终端正在升级</translation>
    </message>
    <message>
        <source>The mirroring and control function is not currently supported. To use it, go to Settings &gt; Smart Functions on the large screen and enable multi-device collaboration.</source>
        <translation>暂不支持反向投屏与控制功能。如需使用，请在大屏的“设置 &gt; 智慧功能”中开启多设备协同。</translation>
    </message>
    <message>
        <source>The mirroring and control request has been rejected.</source>
        <translation>反向投屏与控制请求已被拒绝。</translation>
    </message>
    <message>
        <source>The endpoint is in sleep mode and screen mirroring has stopped.</source>
        <translation>终端已进入休眠，反向投屏已停止。</translation>
    </message>
    <message>
        <source>Screen mirroring disconnected.</source>
        <translation>反向投屏已断开。</translation>
    </message>
    <message>
        <source>The device does not support mirroring in multicast mode while connected through a hotspot. Switch to unicast mode in the projection app on the endpoint.</source>
        <translation>通过热点连接时，设备不支持组播模式的反向投屏。请在终端的投屏应用中切换为单播模式。</translation>
    </message>
    <message>
        <source>The device does not support mirroring in multicast mode while connected through Wi-Fi Direct. Switch to unicast mode in the projection app on the endpoint.</source>
        <translation>通过 Wi-Fi 直连连接时，设备不支持组播模式的反向投屏。请在终端的投屏应用中切换为单播模式。</translation>
    </message>
    <message>
        <source>The PC system does not support mirroring.</source>
        <translation>此电脑系统不支持反向投屏。</translation>
    </message>
    <message>
        <source>Insufficient computer performance. Reduce the computer&apos;s screen resolution or close some applications.</source>
        <translation>电脑性能不足，请降低电脑的屏幕分辨率或关闭部分应用。</translation>
    </message>
    <message>
        <source>The Mirror &amp; Control has been rejected.</source>
        <translation>反向投屏与控制已被拒绝。</translation>
    </message>
    <message>
        <source>The Mirror &amp; Control permission has been canceled.</source>
        <translation>反向投屏与控制权限已被取消。</translation>
    </message>
    <message>
        <source>The Mirror &amp; Control is disabled.</source>
        <translation>反向投屏与控制已关闭。</translation>
    </message>
    <message>
        <source>The current network is poor. Please try again later.</source>
        <translation>当前网络较差，请稍后重试。</translation>
    </message>
    <message>
        <source>The display where the app is located is out of the supported range. Please select another one.</source>
        <translation>应用所在的显示器超出支持范围，请选择其他显示器。</translation>
    </message>
    <message>
        <source>Other user is in use</source>
        <translation>其他用户正在使用</translation>
    </message>
    <message>
        <source>unopened</source>
        <translation>未开启</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已开启</translation>
    </message>
    <message>
        <source>(Applicable to endpoints that support projection by code; ask your administrator which models)</source>
        <translation>（适用于支持投屏码投屏的终端，具体型号请咨询管理员）</translation>
    </message>
    <message>
        <source>(Applicable to endpoints that support Wi-Fi P2P projection; ask your administrator which models)</source>
        <translation>（适用于支持 Wi-Fi P2P 投屏的终端，具体型号请咨询管理员）</translation>
    </message>
    <message>
        <source>(Applicable to endpoints that support ultrasonic discovery; ask your administrator which models)</source>
        <translation>（适用于支持超声波发现的终端，具体型号请咨询管理员）</translation>
    </message>
</context>
<context>
    <name>SettingDialog</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Close button</source>
        <translation>关闭按钮</translation>
    </message>
    <message>
        <source>Exit the program</source>
        <translation>退出程序</translation>
    </message>
    <message>
        <source>Minimize to tray</source>
        <translation>最小化到托盘</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>语言</translation>
    </message>
    <message>
        <source>  简体中文</source>
        <translation>  简体中文</translation>
    </message>
    <message>
        <source>  English</source>
        <translation>  English</translation>
    </message>
    <message>
        <source>Takes effect after restart</source>
        <translation>重启后生效</translation>
    </message>
    <message>
        <source>Keep Screen on When Connected</source>
        <translation>连接时保持屏幕常亮</translation>
    </message>
    <message>
        <source>Enable</source>
        <translation>开启</translation>
    </message>
    <message>
        <source>Disable</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Ultrasonic Discovery</source>
        <translation>超声波发现</translation>
    </message>
    <message>
        <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Using the ultrasonic detection function requires microphone permission.&lt;a href=&quot;microphone permission&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;Enable it now&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
        <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;使用超声波检测功能需要麦克风权限。&lt;a href=&quot;microphone permission&quot;&gt;&lt;span style=&quot; text-decoration: underline; color:#0d94ff;&quot;&gt;立即开启&lt;/span&gt;&lt;/a&gt;&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
    </message>
    <message>
        <source>Mouse Display</source>
        <translation>鼠标显示</translation>
    </message>
    <message>
        <source>  Laser pointer</source>
        <translation>  激光笔</translation>
    </message>
    <message>
        <source>  Cursor</source>
        <translation>  光标</translation>
    </message>
    <message>
        <source>Digits/Letters</source>
        <translation>数字/字母</translation>
    </message>
    <message>
        <source>6/8 digits/letters</source>
        <translation>6/8 位数字/字母</translation>
    </message>
    <message>
        <source>Over 8 Digits/Letters</source>
        <translation>8 位以上数字/字母</translation>
    </message>
    <message>
        <source>Image Enhancement</source>
        <translation>画质增强</translation>
    </message>
    <message>
        <source>Wi-Fi P2P</source>
        <translation>Wi-Fi P2P</translation>
    </message>
    <message>
        <source>Wi-Fi P2P projection code card</source>
        <translation>Wi-Fi P2P 投屏码卡片</translation>
    </message>
    <message>
        <source>After sharing</source>
        <translation>共享后</translation>
    </message>
    <message>
        <source>Auto-hide window</source>
        <translation>自动隐藏窗口</translation>
    </message>
    <message>
        <source>Choose Screen</source>
        <translation>选择屏幕</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>桌面</translation>
    </message>
    <message>
        <source>Desktop 1</source>
        <translation>桌面 1</translation>
    </message>
    <message>
        <source>Extended screen</source>
        <translation>扩展屏</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>When enabled, the device prioritizes projection in hardcoding mode if the device supports it, improving the projection resolution and frame rate and delivering better projection experience. When disabled, the projection resolution and frame rate will decrease.</source>
        <translation>开启后，如果设备支持，将优先以硬件编码方式投屏，提升投屏分辨率和帧率，带来更好的投屏体验。关闭后，投屏分辨率和帧率会降低。</translation>
    </message>
    <message>
        <source>When enabled, this computer's screen stays on and does not lock while the client is connected to an endpoint. The connected state means that an application is connected to the endpoint, but service data (such as projection data) has not been transmitted.</source>
        <translation>启用后，客户端连接到终端期间，本机屏幕保持常亮且不锁屏。连接状态指应用已连接到终端，但尚未传输业务数据（如投屏数据）。</translation>
    </message>
    <message>
        <source>When enabled, the projection code card appears on the client home screen once Wi-Fi P2P conditions are met.</source>
        <translation>开启后，满足 Wi-Fi P2P 条件时，客户端首页将显示投屏码卡片。</translation>
    </message>
    <message>
        <source>When enabled, nearby endpoints that support Wi-Fi Direct can be detected.</source>
        <translation>开启后，可以发现附近支持 Wi-Fi 直连的终端。</translation>
    </message>
    <message>
        <source>When enabled, nearby endpoints that support ultrasonic wave can be detected.</source>
        <translation>开启后，可以发现附近支持超声波的终端。</translation>
    </message>
    <message>
        <source>It is detected that the extended screen driver is not installed. Please use an administrator account to reinstall the application.</source>
        <translation>检测到未安装扩展屏驱动，请使用管理员账户重新安装应用。</translation>
    </message>
</context>
<context>
    <name>SettingMenuDialog</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Customer Service</source>
        <translation>在线客服</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>菜单</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Corvalink</source>
        <translation>Corvalink</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Customer Service</source>
        <translation>在线客服</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Diagnosis</source>
        <translation>诊断</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>UltrasoundCodeDialog</name>
    <message>
        <source>Nearby endpoints found</source>
        <translation>发现的附近终端</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>No screen-casting device found</source>
        <translation>未发现投屏设备</translation>
    </message>
    <message>
        <source>Projection Code</source>
        <translation>投屏码</translation>
    </message>
</context>
<context>
    <name>Upgradedialog</name>
    <message>
        <source>A new version is detected. Download now? </source>
        <translation>检测到新版本，是否立即下载？ </translation>
    </message>
    <message>
        <source>Download</source>
        <translation>下载</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>A new version is detected. Download now?</source>
        <translation>检测到新版本，是否立即下载？</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>有可用更新</translation>
    </message>
</context>
<context>
    <name>UploadingLogsDialog</name>
    <message>
        <source>Describe the problem you are encountering</source>
        <translation>请描述您遇到的问题</translation>
    </message>
    <message>
        <source>Enter your mobile number</source>
        <translation>请输入手机号码</translation>
    </message>
    <message>
        <source>Get Verification Code</source>
        <translation>获取验证码</translation>
    </message>
    <message>
        <source>Send Again in %1 s</source>
        <translation>%1 秒后重新发送</translation>
    </message>
    <message>
        <source>Verification code sent successfully</source>
        <translation>验证码发送成功</translation>
    </message>
</context>
<context>
    <name>privacyStatementdialog</name>
    <message>
        <source>Privacy Statement</source>
        <translation>隐私声明</translation>
    </message>
    <message>
        <source>Personal Data Collection List</source>
        <translation>个人数据收集清单</translation>
    </message>
    <message>
        <source>Tarvek Corvalink User Agreement</source>
        <translation>Tarvek Corvalink 用户协议</translation>
    </message>
    <message>
        <source>Open Source License</source>
        <translation>开源软件声明</translation>
    </message>
    <message>
        <source>I have read and agree to the Statement About Corvalink and Privacy.</source>
        <translation>我已阅读并同意《关于 Corvalink 与隐私的声明》。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>I have read and agree to the Tarvek Corvalink User Agreement.</source>
        <translation>我已阅读并同意《Tarvek Corvalink 用户协议》。</translation>
    </message>
</context>
<context>
    <name>uploadinglogsdialogClass</name>
    <message>
        <source>Upload Logs</source>
        <translation>上传日志</translation>
    </message>
    <message>
        <source>&lt;font&gt;Please &lt;/font&gt;&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;contact the online customer service&lt;/font&gt;&lt;/a&gt;&lt;font&gt; to report the problem you are encountering.&lt;/font&gt;</source>
        <translation>&lt;font&gt;请&lt;/font&gt;&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;联系在线客服&lt;/font&gt;&lt;/a&gt;&lt;font&gt;反馈您遇到的问题。&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Problem Type</source>
        <translation>问题类型</translation>
    </message>
    <message>
        <source>  Select a type</source>
        <translation>  请选择类型</translation>
    </message>
    <message>
        <source>  Projection failed</source>
        <translation>  投屏失败</translation>
    </message>
    <message>
        <source>  Screen freeze during projection</source>
        <translation>  投屏时画面卡顿</translation>
    </message>
    <message>
        <source>  Projection disconnection</source>
        <translation>  投屏断开</translation>
    </message>
    <message>
        <source>  Other</source>
        <translation>  其他</translation>
    </message>
    <message>
        <source>Description (Do Not Enter Personal Data)</source>
        <translation>问题描述（请勿输入个人数据）</translation>
    </message>
    <message>
        <source>0/1000</source>
        <translation>0/1000</translation>
    </message>
    <message>
        <source>&lt;font&gt;Contact Information&lt;/font&gt;&lt;font color = red &gt; *&lt;/font&gt;</source>
        <translation>&lt;font&gt;联系方式&lt;/font&gt;&lt;font color = red &gt; *&lt;/font&gt;</translation>
    </message>
    <message>
        <source>+86</source>
        <translation>+86</translation>
    </message>
    <message>
        <source>Enter a valid mobile number.</source>
        <translation>请输入有效的手机号码。</translation>
    </message>
    <message>
        <source>&lt;font&gt;Verification Code&lt;/font&gt;&lt;font color=red &gt; *&lt;/font&gt;</source>
        <translation>&lt;font&gt;验证码&lt;/font&gt;&lt;font color=red &gt; *&lt;/font&gt;</translation>
    </message>
    <message>
        <source>Get Verification Code</source>
        <translation>获取验证码</translation>
    </message>
    <message>
        <source>&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;Statement About Corvalink and Privacy&lt;/font&gt;&lt;/a&gt;</source>
        <translation>&lt;a href = &quot;004&quot;&gt;&lt;font color = #0d94ff &gt;关于 Corvalink 与隐私的声明&lt;/font&gt;&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Uploading Logs</source>
        <translation>上传日志</translation>
    </message>
</context>
</TS>
