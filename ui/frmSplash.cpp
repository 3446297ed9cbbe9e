#include "frmSplash.h"

#include "Main.h"
#include "ShellOpen.h"
#include "SongFont.h"
#include "SplashPicture.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kTickMs = 100;
constexpr int32_t kTickShowMain = 15;
constexpr int32_t kTickClose = 20;

// Client area and band, laid out in twips (15 to the pixel at 96 dots per inch).
constexpr int kTwipsPerPixel = 15;
constexpr int px(int twips) {
    return twips / kTwipsPerPixel;
}

const QRect kWindowRect(0, 0, px(12015), px(10680));
const QRect kFrame1Rect(px(0), px(9630), px(12030), px(1005));
const QRect kLabel1Rect(px(135), px(270), px(7260), px(285));
const QRect kLabURLRect(px(5190), px(540), px(2160), px(180));

const QColor kLinkHover(0, 0, 255);
const QColor kLinkAway(0, 0, 0);

} // namespace

frmSplash::HandlerScope::HandlerScope(frmSplash& splash) : splash_(splash) {
    ++splash_.handlersRunning_;
}

frmSplash::HandlerScope::~HandlerScope() {
    if (--splash_.handlersRunning_ == 0 && splash_.closePending_) {
        splash_.closePending_ = false;
        splash_.close();
    }
}

frmSplash::frmSplash(MainWindowFactory makeMainWindow, LinkOpener openLink, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      makeMainWindow_(std::move(makeMainWindow)), openLink_(std::move(openLink)),
      picture_(RenderSplashPicture()) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Form1"));
    // Qt leaves tool windows out of the last-window count; this one counts, so that a
    // click on the picture before the main window exists ends the program.
    setAttribute(Qt::WA_QuitOnClose, true);
    setFixedSize(kWindowRect.size());
    buildControls();

    // Activation among this program's windows, told apart from a return from another
    // program, which does not count.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &frmSplash::onFocusWindowChanged);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
    onLoad();
}

frmSplash::~frmSplash() = default;

void frmSplash::buildControls() {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kTickMs);
    connect(Timer1, &QTimer::timeout, this, &frmSplash::onTimer1Tick);

    // The band reaches one pixel past the window's right edge, as laid out.
    Frame1 = new QGroupBox(tr("版权信息"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(kFrame1Rect);
    Frame1->setMouseTracking(true);
    Frame1->installEventFilter(this);

    Label1 = new QLabel(QStringLiteral("Label1"), Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(SongFont(9));
    Label1->setGeometry(kLabel1Rect);
    // Moves over this label are its own, not the band's: they leave the link colour alone.
    Label1->setAttribute(Qt::WA_NoMousePropagation);

    labURL = new QLabel(QString::fromUtf8(TQM_MAKER_HOST), Frame1);
    labURL->setObjectName(QStringLiteral("labURL"));
    labURL->setFont(SongFont(9));
    labURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labURL->setGeometry(kLabURLRect);
    labURL->adjustSize();
    labURL->setMouseTracking(true);
    labURL->installEventFilter(this);
    labURL->raise();
}

void frmSplash::onLoad() {
    Label1->setText(tr("TQM6C250 温度变送模块调试软件 岚岫测控电子有限公司") + QStringLiteral(" ") +
                    QStringLiteral("V1.0"));
}

void frmSplash::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Showing activates the window; the window system may withhold the activation
        // (no window manager, focus stealing rules), and the timer must start regardless.
        onActivated();
    }
}

void frmSplash::onFocusWindowChanged(QWindow* focus) {
    QWindow* const own = windowHandle();
    const bool fromOwnWindow = lastFocusWindow_ && lastFocusWindow_ != own;
    // Once the main window is there, only an activation moved from it stops the timer:
    // Windows hands the activation back to the splash when the load's message box
    // closes, and that is not the user's.
    const bool fromMainWindow =
        mainWindow_ && lastFocusWindow_ && lastFocusWindow_ == mainWindow_->windowHandle();
    lastFocusWindow_ = focus;
    if (own && focus == own && fromOwnWindow && (Module1::SplashTimerOn || fromMainWindow)) {
        onActivated();
    }
}

void frmSplash::onActivated() {
    HandlerScope scope(*this);
    if (Module1::SplashTimerOn) {
        if (!Timer1->isActive()) {
            Timer1->start();
        }
    } else {
        Timer1->stop();
    }
}

void frmSplash::onTimer1Tick() {
    HandlerScope scope(*this);
    ++SplashTicks_;
    if (SplashTicks_ == kTickShowMain) {
        Module1::SplashTimerOn = false;
        // The first showing runs the main window's whole load, which may wait on a
        // message box; the scope keeps this window alive until it returns.
        if (!mainWindow_ && makeMainWindow_) {
            mainWindow_ = makeMainWindow_();
        }
        if (mainWindow_) {
            mainWindow_->show();
        }
    } else if (SplashTicks_ == kTickClose) {
        Timer1->stop();
        SplashTicks_ = 0;
        requestClose();
    }
}

void frmSplash::requestClose() {
    Timer1->stop();
    closePending_ = true;
}

void frmSplash::closeEvent(QCloseEvent* event) {
    if (handlersRunning_ > 0) {
        // Closed from inside one of this window's own handlers (or a nested event loop
        // below one): finish when the outermost handler returns.
        closePending_ = true;
        event->ignore();
        return;
    }
    Timer1->stop();
    event->accept();
    deleteLater();
}

void frmSplash::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

void frmSplash::mousePressEvent(QMouseEvent* event) {
    // Presses on the band (and its labels, which pass them up) are not on the picture.
    picturePressed_ = event->button() == Qt::LeftButton &&
                      !Frame1->geometry().contains(event->position().toPoint());
    event->accept();
}

void frmSplash::mouseReleaseEvent(QMouseEvent* event) {
    const bool onPicture = event->button() == Qt::LeftButton &&
                           rect().contains(event->position().toPoint()) &&
                           !Frame1->geometry().contains(event->position().toPoint());
    const bool clicked = picturePressed_ && onPicture;
    picturePressed_ = false;
    event->accept();
    if (clicked) {
        onPictureClicked();
    }
}

void frmSplash::onPictureClicked() {
    HandlerScope scope(*this);
    requestClose();
}

bool frmSplash::eventFilter(QObject* watched, QEvent* event) {
    if (watched == labURL) {
        switch (event->type()) {
        case QEvent::MouseMove:
            setLinkColour(kLinkHover);
            return true;
        case QEvent::MouseButtonPress:
            linkPressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
            return true;
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const bool clicked = linkPressed_ && mouse->button() == Qt::LeftButton &&
                                 labURL->rect().contains(mouse->position().toPoint());
            linkPressed_ = false;
            if (clicked) {
                onLinkClicked();
            }
            return true;
        }
        default:
            break;
        }
    } else if (watched == Frame1 && event->type() == QEvent::MouseMove) {
        setLinkColour(kLinkAway);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void frmSplash::onLinkClicked() {
    HandlerScope scope(*this);
    if (openLink_) {
        openLink_(labURL->text(), QString(), ModOpenFile::kShowNoActivate);
    }
}

void frmSplash::setLinkColour(const QColor& colour) {
    QPalette palette = labURL->palette();
    palette.setColor(QPalette::WindowText, colour);
    labURL->setPalette(palette);
}
