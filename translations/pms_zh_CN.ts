<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AuthenticateDialog</name>
    <message>
        <location filename="../update/authenticatedialog.ui" line="14"/>
        <source>Dialog</source>
        <translation>对话框</translation>
    </message>
    <message>
        <location filename="../update/authenticatedialog.ui" line="26"/>
        <source>Please provide the user name and password for the download location.</source>
        <translation>请输入下载位置的用户名和密码。</translation>
    </message>
    <message>
        <location filename="../update/authenticatedialog.ui" line="35"/>
        <source>&amp;User name:</source>
        <translation>用户名(&amp;U)：</translation>
    </message>
    <message>
        <location filename="../update/authenticatedialog.ui" line="48"/>
        <source>&amp;Password:</source>
        <translation>密码(&amp;P)：</translation>
    </message>
</context>
<context>
    <name>Downloader</name>
    <message>
        <location filename="../update/downloader.ui" line="23"/>
        <location filename="../update/downloader.cpp" line="292"/>
        <location filename="../update/downloader.cpp" line="354"/>
        <location filename="../update/downloader.cpp" line="362"/>
        <source>Updater</source>
        <translation>更新程序</translation>
    </message>
    <message>
        <location filename="../update/downloader.ui" line="75"/>
        <location filename="../update/downloader.cpp" line="106"/>
        <location filename="../update/downloader.cpp" line="200"/>
        <source>Downloading updates</source>
        <translation>正在下载更新</translation>
    </message>
    <message>
        <location filename="../update/downloader.ui" line="98"/>
        <source>Time remaining: 0 minutes</source>
        <translation>剩余时间：0 分钟</translation>
    </message>
    <message>
        <location filename="../update/downloader.ui" line="142"/>
        <source>Open</source>
        <translation>打开</translation>
    </message>
    <message>
        <location filename="../update/downloader.ui" line="149"/>
        <location filename="../update/downloader.cpp" line="105"/>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="107"/>
        <location filename="../update/downloadtexts.cpp" line="46"/>
        <source>Time remaining</source>
        <translation>剩余时间</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="107"/>
        <location filename="../update/downloadtexts.cpp" line="48"/>
        <source>unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="169"/>
        <source>Downloading Updates</source>
        <translation>正在下载更新</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="170"/>
        <source>Time Remaining</source>
        <translation>剩余时间</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="170"/>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="201"/>
        <source>of</source>
        <translation>/</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="243"/>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="244"/>
        <source>Download complete!</source>
        <translation>下载完成！</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="245"/>
        <source>The installer will open separately</source>
        <translation>安装程序将单独打开</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="247"/>
        <source>In order to install the update, you may need to quit the application. This is a mandatory update, exiting now will close the application.</source>
        <translation>安装更新可能需要退出本程序。这是强制更新，现在退出将关闭本程序。</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="250"/>
        <source>In order to install the update, you may need to quit the application.</source>
        <translation>安装更新可能需要退出本程序。</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="256"/>
        <source>Click &quot;OK&quot; to begin installing the update</source>
        <translation>点击“确定”开始安装更新</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="266"/>
        <source>Click the &quot;Open&quot; button to apply the update</source>
        <translation>点击“打开”按钮应用更新</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="276"/>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="276"/>
        <source>Cannot find downloaded update!</source>
        <translation>找不到已下载的更新！</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="289"/>
        <source>Are you sure you want to cancel the download? This is a mandatory update, exiting now will close the application</source>
        <translation>确定要取消下载吗？这是强制更新，现在退出将关闭本程序</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="291"/>
        <source>Are you sure you want to cancel the download?</source>
        <translation>确定要取消下载吗？</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="353"/>
        <source>The update cannot be saved.</source>
        <translation>无法保存更新。</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="354"/>
        <source>The update cannot be saved as %1.</source>
        <translation>无法将更新保存为 %1。</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="270"/>
        <source>Verifying the update&apos;s signature...</source>
        <translation>正在验证更新的签名...</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="360"/>
        <source>The downloaded update is damaged and was deleted.</source>
        <translation>下载的更新已损坏，已被删除。</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="362"/>
        <source>The downloaded update is damaged and was deleted. Please try again later.</source>
        <translation>下载的更新已损坏，已被删除。请稍后重试。</translation>
    </message>
    <message>
        <location filename="../update/downloader.cpp" line="214"/>
        <source>The download failed: %1</source>
        <translation>下载失败: %1</translation>
    </message>
    <message>
        <location filename="../update/downloadtexts.cpp" line="19"/>
        <source>%1 bytes</source>
        <translation>%1 字节</translation>
    </message>
    <message>
        <location filename="../update/downloadtexts.cpp" line="21"/>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <location filename="../update/downloadtexts.cpp" line="22"/>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <location filename="../update/downloadtexts.cpp" line="29"/>
        <source>about %1 hours</source>
        <translation>约 %1 小时</translation>
    </message>
    <message>
        <location filename="../update/downloadtexts.cpp" line="30"/>
        <source>about one hour</source>
        <translation>约 1 小时</translation>
    </message>
    <message>
        <location filename="../update/downloadtexts.cpp" line="34"/>
        <source>%1 minutes</source>
        <translation>%1 分钟</translation>
    </message>
    <message>
        <location filename="../update/downloadtexts.cpp" line="35"/>
        <source>1 minute</source>
        <translation>1 分钟</translation>
    </message>
    <message>
        <location filename="../update/downloadtexts.cpp" line="38"/>
        <source>%1 seconds</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <location filename="../update/downloadtexts.cpp" line="39"/>
        <source>1 second</source>
        <translation>1 秒</translation>
    </message>
</context>
<context>
    <name>FramelessWindow</name>
    <message>
        <location filename="../ui/framelesswindow.ui" line="26"/>
        <source>Varnel-AI酒店科技</source>
        <translation>Varnel-AI酒店科技</translation>
    </message>
</context>
<context>
    <name>HostaraClass</name>
    <message>
        <location filename="../bridge/hostara.ui" line="14"/>
        <source>Hostara</source>
        <translation>Hostara 酒店前台</translation>
    </message>
</context>
<context>
    <name>Updater</name>
    <message>
        <location filename="../update/updater.cpp" line="84"/>
        <source>The update feed is not valid JSON: %1 at offset %2.</source>
        <translation>更新信息格式错误（JSON）：%1，位置 %2。</translation>
    </message>
    <message>
        <location filename="../update/updater.cpp" line="120"/>
        <source>Congratulations! You are running the latest version of %1</source>
        <translation>恭喜！您正在使用最新版本的 %1</translation>
    </message>
    <message>
        <location filename="../update/updater.cpp" line="123"/>
        <source>No updates are available for the moment</source>
        <translation>暂时没有可用的更新</translation>
    </message>
    <message>
        <location filename="../update/updater.cpp" line="138"/>
        <source>Could not check for updates of %1</source>
        <translation>无法检查 %1 的更新</translation>
    </message>
    <message>
        <location filename="../update/updater.cpp" line="129"/>
        <source>Would you like to download the update now?&lt;br /&gt;This is a mandatory update, exiting now will close the application.</source>
        <translation>现在下载更新吗？&lt;br /&gt;这是强制更新，现在退出将关闭本程序。</translation>
    </message>
    <message>
        <location filename="../update/updater.cpp" line="131"/>
        <source>Would you like to download the update now?</source>
        <translation>现在下载更新吗？</translation>
    </message>
    <message>
        <location filename="../update/updater.cpp" line="134"/>
        <source>&lt;strong&gt;Change log:&lt;/strong&gt;&lt;br/&gt;%1</source>
        <translation>&lt;strong&gt;更新内容：&lt;/strong&gt;&lt;br/&gt;%1</translation>
    </message>
    <message>
        <location filename="../update/updater.cpp" line="136"/>
        <source>Version %1 of %2 has been released!</source>
        <translation>%2 的 %1 版本已发布！</translation>
    </message>
</context>
<context>
    <name>titlebar</name>
    <message>
        <location filename="../ui/titlebar.ui" line="116"/>
        <source>竞品监控</source>
        <translation>竞品监控</translation>
    </message>
    <message>
        <location filename="../ui/titlebar.ui" line="119"/>
        <source>千里眼</source>
        <translation>千里眼</translation>
    </message>
    <message>
        <location filename="../ui/titlebar.ui" line="132"/>
        <source>刷新</source>
        <translation>刷新</translation>
    </message>
    <message>
        <location filename="../ui/titlebar.ui" line="151"/>
        <location filename="../ui/titlebar.ui" line="201"/>
        <location filename="../ui/titlebar.ui" line="213"/>
        <location filename="../ui/titlebar.ui" line="225"/>
        <location filename="../ui/titlebar.ui" line="237"/>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <location filename="../ui/titlebar.ui" line="186"/>
        <source>菜单</source>
        <translation>菜单</translation>
    </message>
    <message>
        <location filename="../ui/titlebar.ui" line="248"/>
        <source>检查升级</source>
        <translation>检查升级</translation>
    </message>
    <message>
        <location filename="../ui/titlebar.ui" line="256"/>
        <source>帮助中心</source>
        <translation>帮助中心</translation>
    </message>
</context>
</TS>
