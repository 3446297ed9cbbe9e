<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>DeviceRequests</name>
    <message>
        <source>请先选择</source>
        <translation>Choose an entry first</translation>
    </message>
</context>
<context>
    <name>FileChooser</name>
    <message>
        <source>文本文件 (*.txt *.log);;所有文件 (*)</source>
        <translation>Text files (*.txt *.log);;All files (*)</translation>
    </message>
</context>
<context>
    <name>FrameCodec</name>
    <message>
        <source>发送: </source>
        <translation>Sent: </translation>
    </message>
    <message>
        <source>接收: </source>
        <translation>Received: </translation>
    </message>
</context>
<context>
    <name>LineCounters</name>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Replies</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>不符</source>
        <translation>Mismatches</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC errors</translation>
    </message>
    <message>
        <source>不完整</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Lost</translation>
    </message>
    <message>
        <source>最小(ms)</source>
        <translation>Min (ms)</translation>
    </message>
    <message>
        <source>中值(ms)</source>
        <translation>Median (ms)</translation>
    </message>
    <message>
        <source>最大(ms)</source>
        <translation>Max (ms)</translation>
    </message>
    <message>
        <source>自 </source>
        <translation>since </translation>
    </message>
    <message>
        <source>自 -</source>
        <translation>since -</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>通信统计 </source>
        <translation>Line statistics </translation>
    </message>
    <message>
        <source> 至 </source>
        <translation> to </translation>
    </message>
</context>
<context>
    <name>LineViewLauncher</name>
    <message>
        <source>总线...</source>
        <translation>Bus...</translation>
    </message>
</context>
<context>
    <name>MessageBoxService</name>
    <message>
        <source>TQM6C250 调试软件</source>
        <translation>TQM6C250 Configuration Tool</translation>
    </message>
</context>
<context>
    <name>ModbusException</name>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>server device failure</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>server device busy</translation>
    </message>
    <message>
        <source>存储奇偶性差错</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备无响应</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <source>未知异常</source>
        <translation>unknown exception</translation>
    </message>
    <message>
        <source>异常应答: 功能码 %1, 异常码 %2 (%3)</source>
        <translation>Exception reply: function %1, Exception %2 (%3)</translation>
    </message>
</context>
<context>
    <name>MonitorMenu</name>
    <message>
        <source>显示时间</source>
        <translation>Show times</translation>
    </message>
    <message>
        <source>保存...</source>
        <translation>Save...</translation>
    </message>
    <message>
        <source>记录到文件...</source>
        <translation>Record to file...</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>通信统计...</source>
        <translation>Line statistics...</translation>
    </message>
    <message>
        <source>保存监视内容</source>
        <translation>Save the monitor</translation>
    </message>
    <message>
        <source>保存失败: %1: %2</source>
        <translation>Saving failed: %1: %2</translation>
    </message>
    <message>
        <source>记录到文件</source>
        <translation>Record to file</translation>
    </message>
    <message>
        <source>无法记录到 %1: %2</source>
        <translation>Cannot record to %1: %2</translation>
    </message>
    <message>
        <source>记录到文件已停止: %1: %2</source>
        <translation>Recording to file stopped: %1: %2</translation>
    </message>
</context>
<context>
    <name>NetworkLines</name>
    <message>
        <source>网络端口...</source>
        <translation>Network ports...</translation>
    </message>
</context>
<context>
    <name>NetworkPortDialog</name>
    <message>
        <source>网络端口</source>
        <translation>Network ports</translation>
    </message>
    <message>
        <source>地址 (URL):</source>
        <translation>Address (URL):</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>不是网络端口, 格式: rtu+tcp://主机:端口 或 tcp://主机[:端口], IPv6 写作 [::1]</source>
        <translation>Not a network port; the forms: rtu+tcp://HOST:PORT or tcp://HOST[:PORT], IPv6 as [::1]</translation>
    </message>
    <message>
        <source>正在连接 %1 ...</source>
        <translation>Connecting to %1 ...</translation>
    </message>
    <message>
        <source>连接成功</source>
        <translation>Connected</translation>
    </message>
</context>
<context>
    <name>NumberReading</name>
    <message>
        <source>%1超出范围，允许范围: %2</source>
        <translation>%1 out of range, allowed: %2</translation>
    </message>
    <message>
        <source>%1不是有效的数字，允许范围: %2</source>
        <translation>%1 is not a valid number, allowed: %2</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>站地址</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>偏移值</source>
        <translation>Offset</translation>
    </message>
</context>
<context>
    <name>PortNotices</name>
    <message>
        <source>设备不存在</source>
        <translation>device does not exist</translation>
    </message>
    <message>
        <source>被其他程序占用</source>
        <translation>in use by another program</translation>
    </message>
    <message>
        <source>无权限</source>
        <translation>permission denied</translation>
    </message>
    <message>
        <source>无权限 (需加入 %1 组)</source>
        <translation>permission denied (join the group %1)</translation>
    </message>
    <message>
        <source>设备不接受所选的线路设置</source>
        <translation>the device does not accept the chosen line settings</translation>
    </message>
    <message>
        <source>设备拒绝打开</source>
        <translation>the device refused to open</translation>
    </message>
    <message>
        <source>打开失败: PC端不支持%1波特率</source>
        <translation>Cannot open: the PC side does not support %1 baud</translation>
    </message>
    <message>
        <source>打开 %1 失败: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>串口 COM%1 已断开</source>
        <translation>Serial port COM%1 disconnected</translation>
    </message>
    <message>
        <source>串口 COM%1 读取出错 (设备仍在, 可能另有程序在读此串口), 串口保持打开</source>
        <translation>Read error on COM%1 (the device is still there; another program may be reading this port); the port stays open</translation>
    </message>
    <message>
        <source>拒绝连接</source>
        <translation>connection refused</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>connection timed out</translation>
    </message>
    <message>
        <source>主机不存在</source>
        <translation>host not found</translation>
    </message>
    <message>
        <source>无法到达主机</source>
        <translation>no route to host</translation>
    </message>
    <message>
        <source>网络端口 %1 连接已断开</source>
        <translation>Network port %1: connection lost</translation>
    </message>
</context>
<context>
    <name>ReplyDecoder</name>
    <message>
        <source>应答与请求不符: 长度 %1 字节, 应为 %2 字节</source>
        <translation>Reply does not fit the request: %1 bytes long, expected %2 bytes</translation>
    </message>
    <message>
        <source>应答与请求不符: 功能码 %1, 应为 %2</source>
        <translation>Reply does not fit the request: function %1, expected %2</translation>
    </message>
    <message>
        <source>应答与请求不符: 未发送请求</source>
        <translation>Reply does not fit a request: none was sent</translation>
    </message>
    <message>
        <source>应答与请求不符: 字节数 %1, 应为 %2</source>
        <translation>Reply does not fit the request: byte count %1, expected %2</translation>
    </message>
    <message>
        <source>接收(不完整): </source>
        <translation>Received (incomplete): </translation>
    </message>
    <message>
        <source>接收(校验错误): </source>
        <translation>Received (CRC error): </translation>
    </message>
    <message>
        <source>应答与请求不符: 回显 %1 %2, 应为 %3 %4</source>
        <translation>Reply does not fit the request: echo %1 %2, expected %3 %4</translation>
    </message>
    <message>
        <source>应答与请求不符: 站号 %1, 应为 %2</source>
        <translation>Reply does not fit the request: station %1, expected %2</translation>
    </message>
</context>
<context>
    <name>SplashPicture</name>
    <message>
        <source>六通道 热电阻 / 热电偶 温度变送模块</source>
        <translation>Six-channel temperature transmitter module</translation>
    </message>
</context>
<context>
    <name>TrendAxisDialog</name>
    <message>
        <source>纵轴与限值</source>
        <translation>Value axes and limits</translation>
    </message>
    <message>
        <source>纵轴 (℃)</source>
        <translation>Value axis (℃)</translation>
    </message>
    <message>
        <source>下限</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>上限</source>
        <translation>High</translation>
    </message>
    <message>
        <source>自动</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>限值线 (℃, 空: 无)</source>
        <translation>Limit lines (℃, empty: none)</translation>
    </message>
    <message>
        <source>低限</source>
        <translation>Low limit</translation>
    </message>
    <message>
        <source>高限</source>
        <translation>High limit</translation>
    </message>
    <message>
        <source>%1: 上限须大于下限</source>
        <translation>%1: the high end must be above the low end</translation>
    </message>
    <message>
        <source>CH%1: 限值须为数字, 如 25.5</source>
        <translation>CH%1: a limit is a number, such as 25.5</translation>
    </message>
    <message>
        <source>CH%1: 高限须大于低限</source>
        <translation>CH%1: the high limit must be above the low limit</translation>
    </message>
</context>
<context>
    <name>TrendChart</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>温度 (℃)</source>
        <translation>Temperature (°C)</translation>
    </message>
    <message>
        <source>传感器错误: %1</source>
        <translation>Sensor error: %1</translation>
    </message>
</context>
<context>
    <name>TrendCsv</name>
    <message>
        <source>无应答</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>exception</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>不完整</source>
        <translation>incomplete</translation>
    </message>
    <message>
        <source>应答与请求不符</source>
        <translation>reply does not fit the request</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>串口已关闭</source>
        <translation>Port closed</translation>
    </message>
    <message>
        <source>趋势窗口已关闭</source>
        <translation>Trend window closed</translation>
    </message>
    <message>
        <source>时间,CH1,CH2,CH3,CH4,CH5,CH6,应答</source>
        <translation>Time,CH1,CH2,CH3,CH4,CH5,CH6,Reply</translation>
    </message>
    <message>
        <source>串口已断开</source>
        <translation>Port lost</translation>
    </message>
</context>
<context>
    <name>TrendLauncher</name>
    <message>
        <source>趋势图...</source>
        <translation>Trend...</translation>
    </message>
</context>
<context>
    <name>ValueTexts</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>frmLine</name>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>Exception</translation>
    </message>
    <message>
        <source>应答不符</source>
        <translation>Mismatch</translation>
    </message>
    <message>
        <source>校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>不完整</source>
        <translation>Incomplete</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>异常</source>
        <translation>exception</translation>
    </message>
    <message>
        <source>不符</source>
        <translation>mismatch</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>port lost</translation>
    </message>
    <message>
        <source>总线</source>
        <translation>Bus</translation>
    </message>
    <message>
        <source>0.01度</source>
        <translation>0.01°</translation>
    </message>
    <message>
        <source>扫描</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>设备温度</source>
        <translation>Module temp.</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>应答</source>
        <translation>Replies</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failures</translation>
    </message>
    <message>
        <source>响应(ms)</source>
        <translation>Response (ms)</translation>
    </message>
    <message>
        <source>双击把站地址填入主窗口的“地址”</source>
        <translation>Double-click to put the station address into the main window&apos;s Address</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Time-out</translation>
    </message>
    <message>
        <source>间隔</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>已停止, %1 个站</source>
        <translation>Stopped, %1 stations</translation>
    </message>
    <message>
        <source>扫描 %1 (%2-%3), 已找到 %4 个站</source>
        <translation>Scanning %1 (%2-%3), %4 stations found</translation>
    </message>
    <message>
        <source>读取 %1 个站, 第 %2 轮</source>
        <translation>Reading %1 stations, round %2</translation>
    </message>
    <message>
        <source> (串口未打开)</source>
        <translation> (serial port not open)</translation>
    </message>
</context>
<context>
    <name>frmMain</name>
    <message>
        <source>未发现串口!</source>
        <translation>No serial port found!</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>无应答 (%1 ms)</source>
        <translation>No reply (%1 ms)</translation>
    </message>
    <message>
        <source>无应答 (%1 ms): 线路持续有数据, 已收 %2 字节</source>
        <translation>No reply (%1 ms): the line stayed busy, %2 bytes received</translation>
    </message>
    <message>
        <source>串口未打开!</source>
        <translation>The serial port is not open!</translation>
    </message>
</context>
<context>
    <name>frmMainControls</name>
    <message>
        <source>TQM6C250调试软件</source>
        <translation>TQM6C250 Configuration Tool</translation>
    </message>
    <message>
        <source>通迅口</source>
        <translation>PC port</translation>
    </message>
    <message>
        <source>不支持43000</source>
        <translation>43000 is not supported</translation>
    </message>
    <message>
        <source>不支持1.5位</source>
        <translation>1.5 stop bits are not supported</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>通道选择</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>蓝色项都需要先选定通道</source>
        <translation>Every blue item needs a channel chosen first</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>需要配置的设备的站地址</source>
        <translation>Station address of the module to configure</translation>
    </message>
    <message>
        <source>重启模块</source>
        <translation>Restart</translation>
    </message>
    <message>
        <source>站地址设置</source>
        <translation>Station address</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>实时温度</source>
        <translation>Temperatures</translation>
    </message>
    <message>
        <source>0.01度</source>
        <translation>0.01°</translation>
    </message>
    <message>
        <source>0.01度与0.1度寄存器不同</source>
        <translation>0.01° and 0.1° readings are in different registers</translation>
    </message>
    <message>
        <source>CH1读取</source>
        <translation>Read CH1</translation>
    </message>
    <message>
        <source>CH2读取</source>
        <translation>Read CH2</translation>
    </message>
    <message>
        <source>CH3读取</source>
        <translation>Read CH3</translation>
    </message>
    <message>
        <source>CH4读取</source>
        <translation>Read CH4</translation>
    </message>
    <message>
        <source>CH5读取</source>
        <translation>Read CH5</translation>
    </message>
    <message>
        <source>CH6读取</source>
        <translation>Read CH6</translation>
    </message>
    <message>
        <source>读取全部</source>
        <translation>Read all</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>PC端不支持43000 56000</source>
        <translation>The PC side cannot run 43000 or 56000</translation>
    </message>
    <message>
        <source>停止位</source>
        <translation>Stop bits</translation>
    </message>
    <message>
        <source>PC端不支持1.5，可使用2.0停止位测试</source>
        <translation>The PC side cannot run 1.5; test with 2 stop bits</translation>
    </message>
    <message>
        <source>校验</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>偏移值</source>
        <translation>Offset</translation>
    </message>
    <message>
        <source>硬件随机编号</source>
        <translation>Hardware random number</translation>
    </message>
    <message>
        <source>输入类型</source>
        <translation>Input type</translation>
    </message>
    <message>
        <source>设备温度</source>
        <translation>Module temperature</translation>
    </message>
    <message>
        <source>热电偶的冷端温度</source>
        <translation>Cold-junction temperature for thermocouples</translation>
    </message>
    <message>
        <source>本软件不支持43000波特率</source>
        <translation>This tool does not support 43000 baud</translation>
    </message>
    <message>
        <source>重启模块</source>
        <comment>full caption</comment>
        <translation>Restart the module</translation>
    </message>
    <message>
        <source>设置</source>
        <comment>full caption</comment>
        <translation>Write to the module</translation>
    </message>
</context>
<context>
    <name>frmSplash</name>
    <message>
        <source>版权信息</source>
        <translation>Copyright</translation>
    </message>
    <message>
        <source>TQM6C250 温度变送模块调试软件 岚岫测控电子有限公司</source>
        <translation>TQM6C250 Transmitter Configuration Tool  Lanxiu M&amp;C Electronics Co., Ltd.</translation>
    </message>
</context>
<context>
    <name>frmStatistics</name>
    <message>
        <source>通信统计</source>
        <translation>Line statistics</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
</context>
<context>
    <name>frmTrend</name>
    <message>
        <source>趋势图</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>最新</source>
        <translation>Latest</translation>
    </message>
    <message>
        <source>最小</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>最大</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>平均</source>
        <translation>Mean</translation>
    </message>
    <message>
        <source>记录到文件...</source>
        <translation>Record to file...</translation>
    </message>
    <message>
        <source>记录中断, 已记录 %1 行: %2</source>
        <translation>Recording broken off, %1 rows recorded: %2</translation>
    </message>
    <message>
        <source>间隔(秒):</source>
        <translation>Interval (s):</translation>
    </message>
    <message>
        <source>0.5~60秒</source>
        <translation>0.5 to 60 s</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>显示:</source>
        <translation>Show:</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>最近1分钟</source>
        <translation>Last minute</translation>
    </message>
    <message>
        <source>最近10分钟</source>
        <translation>Last 10 minutes</translation>
    </message>
    <message>
        <source>最近1小时</source>
        <translation>Last hour</translation>
    </message>
    <message>
        <source>分开显示</source>
        <translation>Split</translation>
    </message>
    <message>
        <source>导出CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>导出图片...</source>
        <translation>Export image...</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>串口未打开，读取已暂停</source>
        <translation>Serial port not open, reading paused</translation>
    </message>
    <message>
        <source>每 %1 秒读取一次</source>
        <translation>Reading every %1 s</translation>
    </message>
    <message>
        <source>  |  已读 %1 次，无读数 %2 次，等待其他应答跳过 %3 次</source>
        <translation>  |  %1 reads, %2 without a reading, %3 skipped for another reply</translation>
    </message>
    <message>
        <source>  |  上次: </source>
        <translation>  |  last: </translation>
    </message>
    <message>
        <source>  |  记录中 %1 行: %2</source>
        <translation>  |  recording %1 rows: %2</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>无法写入文件 %1: %2</source>
        <translation>Cannot write the file %1: %2</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>已导出 %1 行: %2</source>
        <translation>Exported %1 rows: %2</translation>
    </message>
    <message>
        <source>串口 </source>
        <translation>Port </translation>
    </message>
    <message>
        <source>站号 </source>
        <translation>Station </translation>
    </message>
    <message>
        <source>导出图片</source>
        <translation>Export image</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png);;所有文件 (*)</source>
        <translation>PNG images (*.png);;All files (*)</translation>
    </message>
    <message>
        <source>PNG 编码失败</source>
        <translation>PNG encoding failed</translation>
    </message>
    <message>
        <source>已导出图片: %1</source>
        <translation>Exported the image: %1</translation>
    </message>
    <message>
        <source>已记录 %1 行: %2</source>
        <translation>Recorded %1 rows: %2</translation>
    </message>
    <message>
        <source>不是趋势记录: 第一行应为 时间,CH1,...,CH6,应答 或 time,CH1,...,CH6</source>
        <translation>Not a trend record: the first line must be 时间,CH1,...,CH6,应答 (Time,CH1,...,CH6,Reply) or time,CH1,...,CH6</translation>
    </message>
    <message>
        <source>复制表格</source>
        <translation>Copy table</translation>
    </message>
    <message>
        <source>超出限值</source>
        <translation>Beyond the limit</translation>
    </message>
    <message>
        <source>B-A (Δt %1 秒)</source>
        <translation>B-A (Δt %1 s)</translation>
    </message>
    <message>
        <source>打开...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>打开记录的 CSV 文件 (趋势图的记录或导出, watch --output)</source>
        <translation>Open a recorded CSV file (the trend&apos;s record or export, watch --output)</translation>
    </message>
    <message>
        <source>纵轴...</source>
        <translation>Y axis...</translation>
    </message>
    <message>
        <source>纵轴范围 (自动或输入) 与限值线</source>
        <translation>Value axis range (automatic or typed) and limit lines</translation>
    </message>
    <message>
        <source>站号</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>每次读取追加一行; 已有的文件接着写, 不会替换</source>
        <translation>Appends a row per reading; an existing file is continued, never replaced</translation>
    </message>
    <message>
        <source>全部通道</source>
        <translation>All channels</translation>
    </message>
    <message>
        <source>站号 %1</source>
        <translation>Station %1</translation>
    </message>
    <message>
        <source>打开记录</source>
        <translation>Open record</translation>
    </message>
    <message>
        <source>无法打开 %1: %2</source>
        <translation>Cannot open %1: %2</translation>
    </message>
    <message>
        <source>记录文件 %1: %2 行</source>
        <translation>Record %1: %2 rows</translation>
    </message>
    <message>
        <source>, %1 行无法读取 (第一处: 第 %2 行)</source>
        <translation>, %1 rows unreadable (first: line %2)</translation>
    </message>
    <message>
        <source>  |  跟随最新</source>
        <translation>  |  Following the newest</translation>
    </message>
    <message>
        <source>间隔 %1 秒</source>
        <translation>Interval %1 s</translation>
    </message>
    <message>
        <source>未显示 %1</source>
        <translation>Hidden %1</translation>
    </message>
    <message>
        <source>记录到文件 (追加到已有文件之后)</source>
        <translation>Record to file (appended to an existing one)</translation>
    </message>
</context>
</TS>
