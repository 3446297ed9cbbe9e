// "打开" that fails, through the real window and QSerialPort on a pty to the
// simulated module: one monitor line names the port and why, from what the
// port layer found; the port controls stay in the closed state, no box is
// shown, and "打开" works once the cause is gone.

#include "InProcessModule.h"
#include "WindowRig.h"

#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <grp.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int32_t kNobody = 65534;

// This thread's file-access overrides (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH)
// set aside while it lives, so that root meets file permissions as a user does.
class FilePermissionsApply {
public:
    FilePermissionsApply() {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        applied_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~FilePermissionsApply() {
        if (applied_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    bool applied() const { return applied_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool applied_ = false;
};

} // namespace

class TestE2eOpen : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void deviceGone();
    void heldByAnotherProgram();
    void noPermission();
    void speedThePcCannotRun_data();
    void speedThePcCannotRun();

private:
    // Clicks "打开" with the simulated module's entry chosen; the port stays
    // closed, the monitor's new text is the one line.
    void openIsRefusedWith(const QString& line);
    void openWorks();

    std::unique_ptr<RealPortWindow> tool_;
    std::unique_ptr<InProcessModule> sim_;
};

void TestE2eOpen::init() {
    tool_ = std::make_unique<RealPortWindow>();
    sim_ = std::make_unique<InProcessModule>();
    QString error;
    QVERIFY2(sim_->plug(tool_->ports(), kSimPort, &error), qPrintable(error));
    tool_->show();
    auto* list = tool_->control<QComboBox>("ComboPort");
    QVERIFY(list->findText(kSimEntry) >= 0);
    list->setCurrentIndex(list->findText(kSimEntry));
    tool_->set("Combt", QStringLiteral("9600"));
}

void TestE2eOpen::cleanup() {
    tool_.reset();
    sim_.reset();
}

void TestE2eOpen::openIsRefusedWith(const QString& line) {
    auto* monitor = tool_->control<QPlainTextEdit>("txtMonitor");
    const QString before = monitor->toPlainText();
    tool_->click("cmdOpenPort");
    QVERIFY(!tool_->portOpen());
    QCOMPARE(monitor->toPlainText(), before + line + QLatin1Char('\n'));
    QVERIFY(tool_->control<QPushButton>("cmdOpenPort")->isEnabled());
    QVERIFY(tool_->control<QComboBox>("ComboPort")->isEnabled());
    QVERIFY(!tool_->control<QPushButton>("cmdClosePort")->isEnabled());
    QVERIFY(tool_->messages.messages.isEmpty());
}

void TestE2eOpen::openWorks() {
    const QString before = tool_->control<QPlainTextEdit>("txtMonitor")->toPlainText();
    QVERIFY(tool_->openPort());
    QCOMPARE(tool_->control<QPlainTextEdit>("txtMonitor")->toPlainText(), before);
}

void TestE2eOpen::deviceGone() {
    // Listed at load; the module's pty is gone by the time "打开" is pressed.
    sim_->unplug();
    openIsRefusedWith(QStringLiteral("打开 COM91 失败: 设备不存在"));
    QString error;
    QVERIFY2(sim_->plug(tool_->ports(), kSimPort, &error), qPrintable(error));
    openWorks();
}

void TestE2eOpen::heldByAnotherProgram() {
    // Another instance of the tool has the device (its lock stops us, as root too).
    auto other = std::make_unique<QtSerialPortLayer>(PortNameMap(QStringLiteral("tqm6c250")));
    QCOMPARE(other->sio_open(kSimPort), int32_t(SerialPortLayer::SioOk));
    openIsRefusedWith(QStringLiteral("打开 COM91 失败: 被其他程序占用"));
    other.reset();
    openWorks();
}

void TestE2eOpen::noPermission() {
    // The device node as a serial adapter's usually is: root:dialout, 0660;
    // this process in neither.
    const QByteArray device = QFile::encodeName(sim_->devicePath());
    struct stat was {};
    QVERIFY(::stat(device.constData(), &was) == 0);
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        QSKIP("no dialout group on this system");
    QString line;
    if (::geteuid() == 0) {
        if (::chown(device.constData(), kNobody, dialout->gr_gid) != 0)
            QSKIP("the pty's owner cannot be changed here");
        line = QStringLiteral("打开 COM91 失败: 无权限 (需加入 dialout 组)");
    } else {
        line = QStringLiteral("打开 COM91 失败: 无权限"); // our own pty; its group cannot be ours
    }
    QVERIFY(::chmod(device.constData(), ::geteuid() == 0 ? 0660 : 0000) == 0);
    {
        FilePermissionsApply asAUser;
        if (::geteuid() == 0 && !asAUser.applied())
            QSKIP("root's file-access capabilities cannot be set aside here");
        openIsRefusedWith(line);
    }
    QVERIFY(::chmod(device.constData(), was.st_mode & 07777) == 0);
    if (::geteuid() == 0)
        QVERIFY(::chown(device.constData(), was.st_uid, was.st_gid) == 0);
    openWorks();
}

void TestE2eOpen::speedThePcCannotRun_data() {
    QTest::addColumn<QString>("baud");
    QTest::newRow("43000") << "43000";
    QTest::newRow("56000") << "56000";
}

void TestE2eOpen::speedThePcCannotRun() {
    QFETCH(QString, baud);
    tool_->set("Combt", baud);
    openIsRefusedWith(QStringLiteral("打开失败: PC端不支持%1波特率").arg(baud));
    tool_->set("Combt", QStringLiteral("9600"));
    openWorks();
}

QTEST_MAIN(TestE2eOpen)
#include "tst_e2eopen.moc"
