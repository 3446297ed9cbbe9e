#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>

class QGroupBox;
class QLabel;
class QTimer;
class QWindow;

// The borderless start-up window: the product picture with a band at the bottom that
// holds the product line and the maker's web address as a link. It counts the ticks of
// its 100 ms timer, shows the main window at tick 15 and closes itself at tick 20; a
// click on the picture closes it at once. It deletes itself once closed.
class frmSplash : public QWidget {
    Q_OBJECT

public:
    // Builds the main window at tick 15; the splash shows it and keeps no ownership
    // (the window is a top level of its own that outlives the splash).
    using MainWindowFactory = std::function<QWidget*()>;
    // Opens an address with the system's default handler: address, directory, show command.
    using LinkOpener = std::function<void(const QString&, const QString&, int32_t)>;

    frmSplash(MainWindowFactory makeMainWindow, LinkOpener openLink, QWidget* parent = nullptr);
    ~frmSplash() override;

    // Ticks counted since the timer started; back to 0 at tick 20.
    int32_t SplashTicks() const { return SplashTicks_; }
    // The main window once tick 15 has shown it (null before, or once it is gone).
    QWidget* mainWindow() const { return mainWindow_; }

public slots:
    // One tick of Timer1.
    void onTimer1Tick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Counts the handlers of this window that are running, so that a close asked for
    // while one is still on the stack (a tick that runs inside the main window's load,
    // which may wait on a message box) waits until the outermost one returns.
    class HandlerScope {
    public:
        explicit HandlerScope(frmSplash& splash);
        ~HandlerScope();
        HandlerScope(const HandlerScope&) = delete;
        HandlerScope& operator=(const HandlerScope&) = delete;

    private:
        frmSplash& splash_;
    };

    void buildControls();
    void onLoad();
    void onActivated();
    void onFocusWindowChanged(QWindow* focus);
    void onPictureClicked();
    void onLinkClicked();
    void setLinkColour(const QColor& colour);
    void requestClose();

    QTimer* Timer1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* labURL = nullptr;

    MainWindowFactory makeMainWindow_;
    LinkOpener openLink_;
    QImage picture_;
    QPointer<QWidget> mainWindow_;
    QPointer<QWindow> lastFocusWindow_;
    int32_t SplashTicks_ = 0;
    int handlersRunning_ = 0;
    bool closePending_ = false;
    bool shownOnce_ = false;
    bool picturePressed_ = false;
    bool linkPressed_ = false;
};
