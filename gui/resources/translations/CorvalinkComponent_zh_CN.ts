<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ExitConffirmDialog</name>
    <message>
        <source>Disabling Mirror &amp; Control will automatically release the host role. Continue?</source>
        <translation>关闭反向投屏与控制将自动释放主持人角色，是否继续？</translation>
    </message>
    <message>
        <source>Are you sure you want to exit the mirror &amp; control function?</source>
        <translation>确定要退出反向投屏与控制功能吗？</translation>
    </message>
</context>
<context>
    <name>ExitConffirmDialogClass</name>
    <message>
        <source>Are you sure you want to quit?</source>
        <translation>确定要退出吗？</translation>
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
        <source>Quit Corvalink</source>
        <translation>退出 Corvalink</translation>
    </message>
</context>
<context>
    <name>MirrorCastDialog</name>
    <message>
        <source>Connected Device (%1)</source>
        <translation>已连接设备（%1）</translation>
    </message>
</context>
<context>
    <name>MirrorCastDialogClass</name>
    <message>
        <source>Mirror &amp; Control</source>
        <translation>反向投屏与控制</translation>
    </message>
    <message>
        <source>More</source>
        <translation>更多</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>麦克风</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>摄像头</translation>
    </message>
    <message>
        <source>Device Control
Permissions</source>
        <translation>设备控制
权限</translation>
    </message>
    <message>
        <source>Switch Screen</source>
        <translation>切换屏幕</translation>
    </message>
    <message>
        <source>Primary screen</source>
        <translation>主屏</translation>
    </message>
    <message>
        <source>Secondary screen</source>
        <translation>副屏</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>音量</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>亮度</translation>
    </message>
    <message>
        <source>Leave meeting</source>
        <translation>离开会议</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>权限</translation>
    </message>
    <message>
        <source>   Release Host Role   </source>
        <translation>   释放主持人角色   </translation>
    </message>
</context>
<context>
    <name>MirrorShowDialogClass</name>
    <message>
        <source>Mirroring Control</source>
        <translation>反向投屏控制</translation>
    </message>
</context>
<context>
    <name>MirrorToolDialogClass</name>
    <message>
        <source>Mirroring Tools</source>
        <translation>反向投屏工具</translation>
    </message>
</context>
<context>
    <name>MirrorToolHomeClass</name>
    <message>
        <source>Mirroring</source>
        <translation>反向投屏</translation>
    </message>
</context>
<context>
    <name>PerssionMenuItemDialog</name>
    <message>
        <source>Moderator | </source>
        <translation>主持人 | </translation>
    </message>
    <message>
        <source>Projecting</source>
        <translation>投屏中</translation>
    </message>
    <message>
        <source> | </source>
        <translation> | </translation>
    </message>
    <message>
        <source>BYOM</source>
        <translation>BYOM</translation>
    </message>
    <message>
        <source>Mirroring</source>
        <translation>反向投屏中</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
</context>
<context>
    <name>PerssionMenuItemDialogClass</name>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
    <message>
        <source>Permissions</source>
        <translation>权限</translation>
    </message>
</context>
<context>
    <name>QHelpDialog</name>
    <message>
        <source> </source>
        <translation> </translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Restart later</source>
        <translation>稍后重启</translation>
    </message>
    <message>
        <source>Restart now</source>
        <translation>立即重启</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Go</source>
        <translation>前往</translation>
    </message>
    <message>
        <source> OK </source>
        <translation> 确定 </translation>
    </message>
    <message>
        <source>The page will be displayed in the browser</source>
        <translation>页面将在浏览器中显示</translation>
    </message>
    <message>
        <source>Logs can be uploaded only after approval is selected.</source>
        <translation>勾选同意后才能上传日志。</translation>
    </message>
    <message>
        <source>An authorization request has been sent to your endpoint. Go to your endpoint and authorize the request.</source>
        <translation>授权请求已发送到终端，请在终端上授权。</translation>
    </message>
    <message>
        <source>Too many attempts. Try again later.</source>
        <translation>尝试次数过多，请稍后重试。</translation>
    </message>
    <message>
        <source>The primary screen is now being displayed, and touch control is enabled</source>
        <translation>当前显示主屏，触控已开启</translation>
    </message>
    <message>
        <source>The secondary screen is now being displayed, and touch control is disabled</source>
        <translation>当前显示辅屏，触控已关闭</translation>
    </message>
    <message>
        <source>Touch Control Enabled</source>
        <translation>触控已开启</translation>
    </message>
    <message>
        <source>Touch Control Disabled</source>
        <translation>触控已关闭</translation>
    </message>
    <message>
        <source>The secondary screen is now being displayed</source>
        <translation>当前显示辅屏</translation>
    </message>
    <message>
        <source>The primary screen is now being displayed</source>
        <translation>当前显示主屏</translation>
    </message>
    <message>
        <source>The screen is being shared.</source>
        <translation>屏幕正在共享。</translation>
    </message>
    <message>
        <source>Currently disconnected, Re-insert the Corvalink Key to reconnect.</source>
        <translation>当前已断开，请重新插入 Corvalink Key 以重新连接。</translation>
    </message>
    <message>
        <source>The screen is being shared. The mirroring &amp; control function is not currently supported.</source>
        <translation>屏幕正在共享，暂不支持反向投屏与控制功能。</translation>
    </message>
    <message>
        <source>Resolution less the supported 800 * 600 resolution for mirror</source>
        <translation>分辨率低于反向投屏支持的 800 * 600</translation>
    </message>
    <message>
        <source>The screen is mirroring &amp; control. The shared function is not currently supported.</source>
        <translation>正在反向投屏与控制，暂不支持共享功能。</translation>
    </message>
    <message>
        <source>Opened the app only after approval is selected.</source>
        <translation>勾选同意后才能打开应用。</translation>
    </message>
    <message>
        <source>Enable Ultrasonic Discovery first</source>
        <translation>请先开启超声波发现</translation>
    </message>
    <message>
        <source>Screen change detected. Please restart Corvalink to maintain normal reverse control.</source>
        <translation>检测到屏幕变化，请重启 Corvalink 以保持反向控制正常。</translation>
    </message>
    <message>
        <source>Projection failed, reconnecting to the network, please try again later.</source>
        <translation>投屏失败，正在重连网络，请稍后重试。</translation>
    </message>
    <message>
        <source>The current network is poor. Please try again later.</source>
        <translation>当前网络较差，请稍后重试。</translation>
    </message>
    <message>
        <source>Failed to use BYOM. The mirroring is being processed. Disable the mirroring and try again.</source>
        <translation>BYOM 使用失败，正在进行反向投屏，请关闭反向投屏后重试。</translation>
    </message>
    <message>
        <source>The BYOM speaker fails to play the sound.Disable the mirroring or switch to another speaker.</source>
        <translation>BYOM 扬声器无法播放声音。请关闭反向投屏或切换到其他扬声器。</translation>
    </message>
    <message>
        <source>Applying for terminal authorization...</source>
        <translation>正在申请终端授权...</translation>
    </message>
    <message>
        <source>The endpoint&apos;s devices are in use. Release them and try again.</source>
        <translation>终端设备正在使用中，请释放后重试。</translation>
    </message>
    <message>
        <source>BYOM cannot be invoked during a conference. Please try again after the conference ends.</source>
        <translation>会议中无法使用 BYOM，请在会议结束后重试。</translation>
    </message>
    <message>
        <source>You have not obtained authorization from the endpoint. Connect and try again.</source>
        <translation>尚未获得终端授权，请连接后重试。</translation>
    </message>
    <message>
        <source>The multi-device collaboration function is not enabled on the terminal. Enable it.</source>
        <translation>终端未开启多设备协同功能，请开启。</translation>
    </message>
    <message>
        <source>Reconnecting for screen mirroring...</source>
        <translation>反向投屏正在重连...</translation>
    </message>
    <message>
        <source>Network is reconnecting for screen mirroring.</source>
        <translation>网络正在为反向投屏重连。</translation>
    </message>
    <message>
        <source>Mirror &amp; control failed. Reconnecting... Please try again later.</source>
        <translation>反向投屏与控制失败，正在重连...请稍后重试。</translation>
    </message>
    <message>
        <source>Image &amp; control is unavailable because BYOM has not been authorized.</source>
        <translation>BYOM 未授权，反向投屏与控制不可用。</translation>
    </message>
    <message>
        <source>BYOM is unavailable because image &amp; control has not been authorized.</source>
        <translation>反向投屏与控制未授权，BYOM 不可用。</translation>
    </message>
    <message>
        <source>The Mirror &amp; Control permission has been canceled.</source>
        <translation>反向投屏与控制权限已被取消。</translation>
    </message>
    <message>
        <source>In unicast mode, mirror &amp; control and group broadcast cannot be performed at the same time. Stop group broadcast and try again.</source>
        <translation>单播模式下不能同时进行反向投屏与控制和组播，请停止组播后重试。</translation>
    </message>
    <message>
        <source>Projection is not allowed when a group screen is being broadcast. Stop broadcasting and try again.</source>
        <translation>正在组播屏幕时不允许投屏，请停止广播后重试。</translation>
    </message>
</context>
<context>
    <name>ReConfirmation</name>
    <message>
        <source>Are you sure you want to leave the meeting? </source>
        <translation>确定要离开会议吗？</translation>
    </message>
    <message>
        <source>Corvalink must restart to switch the language. Restart it now?</source>
        <translation>切换语言需要重启 Corvalink 才能生效，是否立即重启？</translation>
    </message>
    <message>
        <source>The smart projector will take effect when it is inserted into the computer next time.</source>
        <translation>智能投屏器将在下次插入电脑时生效。</translation>
    </message>
    <message>
        <source>Disconnect?</source>
        <translation>断开连接？</translation>
    </message>
    <message>
        <source>Failed to download the security certificate. The computer is on a different network from the endpoint.</source>
        <translation>安全证书下载失败，电脑与终端不在同一网络。</translation>
    </message>
    <message>
        <source>Authorization canceled</source>
        <translation>授权已取消</translation>
    </message>
    <message>
        <source>Multi-device collaboration is not enabled on the endpoint. Screen mirroring has stopped.</source>
        <translation>终端未开启多设备协同，反向投屏已停止。</translation>
    </message>
    <message>
        <source>The endpoint is in sleep mode and screen mirroring has stopped.</source>
        <translation>终端已休眠，反向投屏已停止。</translation>
    </message>
    <message>
        <source>Screen mirroring disconnected</source>
        <translation>反向投屏已断开</translation>
    </message>
    <message>
        <source>Mirroring control has been canceled.</source>
        <translation>反向控制已取消。</translation>
    </message>
    <message>
        <source>Failed to check the certificate.</source>
        <translation>证书校验失败。</translation>
    </message>
    <message>
        <source>Certificate update failed.</source>
        <translation>证书更新失败。</translation>
    </message>
    <message>
        <source>Failed to update the certificate. Switch to the LAN and try again.</source>
        <translation>证书更新失败，请切换到局域网后重试。</translation>
    </message>
    <message>
        <source>BYOM is in use. Switch to the mirror &amp; control function?</source>
        <translation>BYOM 正在使用，是否切换到反向投屏与控制功能？</translation>
    </message>
    <message>
        <source>The mirror &amp; control service is disconnected due to a network exception.</source>
        <translation>网络异常，反向投屏与控制服务已断开。</translation>
    </message>
    <message>
        <source>The Mirror &amp; Control permission has been canceled.</source>
        <translation>反向投屏与控制权限已被取消。</translation>
    </message>
    <message>
        <source>The permission to share the screen has been canceled.</source>
        <translation>共享屏幕权限已被取消。</translation>
    </message>
    <message>
        <source>After the host role is released, you will automatically exit Permissions. Continue?</source>
        <translation>释放主持人角色后将自动退出权限管理，是否继续？</translation>
    </message>
    <message>
        <source>Disabling Mirror &amp; Control will automatically release the host role. Continue?</source>
        <translation>关闭反向投屏与控制将自动释放主持人角色，是否继续？</translation>
    </message>
    <message>
        <source>The mirror &amp; control service is abnormal. You are advised to diagnose the multicast environment.</source>
        <translation>反向投屏与控制服务异常，建议诊断组播环境。</translation>
    </message>
    <message>
        <source>The driver drive letter does not exist.Check the security software restriction policy and USB policy of the computer. For details, see the Corvalink Key user guide.</source>
        <translation>驱动器盘符不存在。请检查电脑的安全软件限制策略和 USB 策略，详情请参见 Corvalink Key 用户指南。</translation>
    </message>
</context>
<context>
    <name>ReConfirmationClass</name>
    <message>
        <source>Leave and end the meeting</source>
        <translation>离开并结束会议</translation>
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
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
</context>
</TS>
