// Every text of both windows fits the room its control draws it in, measured with the face
// that "宋体" resolves to on this machine. The room is what the style leaves inside the
// control (frame, padding, arrow), the need what QFontMetrics gives for the text; both are
// asked of Qt, not worked out here, so a style or a face with other metrics is measured as
// it is.
//
// Besides each control's own text, every list entry and the longest value each field is
// given by the tool is measured: a text that is cut shows a wrong number ("COM9(" for
// COM90, "2836.7" for -2836.7).
//
// Both languages are measured: the windows are built once as they are (Chinese) and once with
// the English translation installed.
//
// TQM_TEXTFIT_FACE=<family> measures with that face instead, to compare faces.

#include "SongFont.h"
#include "UiTranslations.h"
#include "WindowRig.h"
#include "frmSplash.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextBlock>
#include <QtTest>
#include <map>
#include <memory>
#include <optional>

namespace {

// The longest texts the tool writes into a field or a list, beyond what it holds at start.
// Sources: a 16-bit reading in tenths gives -3276.8 at its lowest, a 32-bit one in
// hundredths -21474836.48; the identity number is two bytes (0 to 65535), the station
// address one (0 to 255); the tool lists ports up to COM100; "错误" marks a broken sensor.
const QHash<QString, QStringList>& longestValues() {
    static const QHash<QString, QStringList> values = [] {
        const QStringList tenths = {QStringLiteral("-3276.8"), QStringLiteral("错误")};
        const QStringList channel = {QStringLiteral("-3276.8"), QStringLiteral("-21474836.48"),
                                     QStringLiteral("21474836.47"), QStringLiteral("错误")};
        QHash<QString, QStringList> v;
        v.insert(QStringLiteral("ComboPort"),
                 {QStringLiteral("COM16"), QStringLiteral("COM90"), QStringLiteral("COM100")});
        v.insert(QStringLiteral("Slaveaddr"), {QStringLiteral("255")});
        v.insert(QStringLiteral("fhGPRSaddr"), {QStringLiteral("255")});
        v.insert(QStringLiteral("TM_User_revise"),
                 {QStringLiteral("-12.8"), QStringLiteral("-3276.8")});
        v.insert(QStringLiteral("random_ID"), {QStringLiteral("65535")});
        v.insert(QStringLiteral("device_Temp"), tenths);
        for (int ch = 1; ch <= 6; ++ch)
            v.insert(QStringLiteral("PT_T%1").arg(ch), channel);
        return v;
    }();
    return values;
}

// QLineEdit keeps 2 pixels of its contents free on each side (QLineEditPrivate's
// horizontalMargin) and scrolls the text once it and the one-pixel caret after it do not
// fit what is left.
constexpr int kLineEditMargin = 2;
constexpr int kLineEditCaret = 1;

struct Measure {
    int need = 0;
    int room = 0;
    QString what;
};

QStyle* styleOf(const QWidget* w) {
    return w->style();
}

Measure measureButton(const QPushButton* b, const QString& text) {
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = text;
    if (b->autoDefault())
        opt.features |= QStyleOptionButton::AutoDefaultButton;
    const QRect r = styleOf(b)->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    return {QFontMetrics(b->font()).horizontalAdvance(text), r.width(), QStringLiteral("button")};
}

Measure measureCheckBox(const QCheckBox* c, const QString& text) {
    QStyleOptionButton opt;
    opt.initFrom(c);
    opt.text = text;
    const QRect r = styleOf(c)->subElementRect(QStyle::SE_CheckBoxContents, &opt, c);
    // The contents start after the indicator and end at the widget's right edge.
    return {QFontMetrics(c->font()).horizontalAdvance(text), c->rect().intersected(r).width(),
            QStringLiteral("check box")};
}

Measure measureLineEdit(const QLineEdit* e, const QString& text) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.lineWidth =
        e->hasFrame() ? styleOf(e)->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect r = styleOf(e)->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    r = r.marginsRemoved(e->textMargins());
    return {QFontMetrics(e->font()).horizontalAdvance(text) + kLineEditCaret,
            r.width() - 2 * kLineEditMargin, QStringLiteral("text box")};
}

Measure measureComboBox(const QComboBox* c, const QString& text) {
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    opt.frame = c->hasFrame();
    opt.currentText = text;
    opt.subControls = QStyle::SC_All;
    const QRect field =
        styleOf(c)->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    // The style draws the current entry one pixel in from each side of the field.
    return {QFontMetrics(c->font()).horizontalAdvance(text), field.width() - 2,
            QStringLiteral("drop-down list")};
}

Measure measureLabel(const QLabel* l, const QString& text) {
    const QRect r = l->contentsRect().marginsRemoved(
        QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
    int room = r.width();
    // A label sized to its text must still lie inside its container.
    if (const QWidget* parent = l->parentWidget())
        room = std::min(room, parent->contentsRect().right() - l->geometry().left() + 1);
    return {QFontMetrics(l->font()).horizontalAdvance(text), room, QStringLiteral("label")};
}

// A frame's caption: the room is the frame's width up to the first control that sits on the
// caption line to its right (the 0.01-degree box of "实时温度"), else the frame's edge. A
// control reaching up to the middle of the caption's line sits on it; the controls below
// the caption only meet the bottom of its line box.
Measure measureGroupBox(const QGroupBox* g, const QString& text) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = text;
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = g->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    const QRect label =
        styleOf(g)->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    int right = g->rect().right();
    for (const QWidget* child : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect r = child->geometry();
        if (r.top() <= label.center().y() && r.bottom() >= label.top() && r.left() >= label.left())
            right = std::min(right, r.left() - 1);
    }
    return {QFontMetrics(g->font()).horizontalAdvance(text), right - label.left() + 1,
            QStringLiteral("frame caption")};
}

Measure measureMonitor(const QPlainTextEdit* m, const QString& text) {
    const int margin = qRound(m->document()->documentMargin());
    return {QFontMetrics(m->font()).horizontalAdvance(text), m->viewport()->width() - 2 * margin,
            QStringLiteral("monitor line")};
}

// The texts a control shows: its own, its entries, the longest values it is given.
QStringList textsOf(const QWidget* w) {
    QStringList texts;
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
        texts << b->text();
    } else if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
        texts << e->text();
    } else if (const auto* c = qobject_cast<const QComboBox*>(w)) {
        for (int i = 0; i < c->count(); ++i)
            texts << c->itemText(i);
    } else if (const auto* l = qobject_cast<const QLabel*>(w)) {
        texts << l->text();
    } else if (const auto* g = qobject_cast<const QGroupBox*>(w)) {
        texts << g->title();
    } else if (const auto* m = qobject_cast<const QPlainTextEdit*>(w)) {
        for (QTextBlock b = m->document()->begin(); b.isValid(); b = b.next())
            texts << b.text();
    }
    texts << longestValues().value(w->objectName());
    texts.removeAll(QString());
    texts.removeDuplicates();
    return texts;
}

// Null for a widget kind this test does not know how to measure.
std::optional<Measure> measure(const QWidget* w, const QString& text) {
    if (const auto* b = qobject_cast<const QPushButton*>(w))
        return measureButton(b, text);
    if (const auto* c = qobject_cast<const QCheckBox*>(w))
        return measureCheckBox(c, text);
    if (const auto* e = qobject_cast<const QLineEdit*>(w))
        return measureLineEdit(e, text);
    if (const auto* c = qobject_cast<const QComboBox*>(w))
        return measureComboBox(c, text);
    if (const auto* l = qobject_cast<const QLabel*>(w))
        return measureLabel(l, text);
    if (const auto* g = qobject_cast<const QGroupBox*>(w))
        return measureGroupBox(g, text);
    if (const auto* m = qobject_cast<const QPlainTextEdit*>(w))
        return measureMonitor(m, text);
    return std::nullopt;
}

// The controls of a window: its named children, less Qt's own parts of them.
QList<QWidget*> controlsOf(QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
            continue;
        controls << w;
    }
    return controls;
}

} // namespace

class TestTextFit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void songFaceWhenInstalled();
    void everyControlIsMeasured();
    void textFits_data();
    void textFits();
    void shortenedCaptionsShowTheFullText_data();
    void shortenedCaptionsShowTheFullText();

private:
    struct Windows {
        std::unique_ptr<FakePortWindow> main;
        QPointer<frmSplash> splash;
    };
    static QStringList languages() { return {QStringLiteral("zh"), QStringLiteral("en")}; }
    QWidget* window(const QString& language, const QString& which) const {
        const Windows& w = windows_.at(language);
        return which == QLatin1String("main") ? static_cast<QWidget*>(w.main->window.data())
                                              : w.splash.data();
    }
    void build(const QString& language);

    TempConfigHome settings_;
    std::map<QString, Windows> windows_;
};

void TestTextFit::build(const QString& language) {
    // The texts are translated as the controls are built; the translation may go after.
    const UiTranslations translations(*UiLanguageFromCode(language));
    QVERIFY(translations.complete());
    Windows& w = windows_[language];
    w.main = std::make_unique<FakePortWindow>(QSet<int32_t>{1});
    w.main->show(); // loads it: the port list is filled and the fonts are polished
    w.splash = new frmSplash([]() -> QWidget* { return nullptr; }, {});
    w.splash->ensurePolished();
}

void TestTextFit::initTestCase() {
    const QByteArray face = qgetenv("TQM_TEXTFIT_FACE");
    if (!face.isEmpty()) {
        // The first SongFont() installs the program's substitutes; these replace them.
        (void)SongFont(9);
        QFont::removeSubstitutions(QStringLiteral("宋体"));
        QFont::insertSubstitution(QStringLiteral("宋体"), QString::fromUtf8(face));
    }
    for (const QString& language : languages())
        build(language);
    qInfo(
        "宋体 resolves to %s",
        qPrintable(QFontInfo(windows_["zh"].main->control<QWidget>("Command38")->font()).family()));
}

void TestTextFit::cleanupTestCase() {
    for (auto& [language, w] : windows_) {
        w.main.reset();
        delete w.splash.data();
    }
}

void TestTextFit::songFaceWhenInstalled() {
    // A Song (serif) face is what the layout was drawn with; a Hei face is the fall-back.
    const QStringList song = {QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                              QStringLiteral("Noto Serif CJK SC"),
                              QStringLiteral("AR PL UMing CN")};
    QStringList installed;
    for (const QString& family : song) {
        if (QFontDatabase::hasFamily(family))
            installed << family;
    }
    if (!qEnvironmentVariableIsEmpty("TQM_TEXTFIT_FACE"))
        QSKIP("the face is chosen by TQM_TEXTFIT_FACE");
    if (installed.isEmpty())
        QSKIP("no Song face installed");
    const QString got = QFontInfo(windows_["zh"].main->control<QWidget>("Label5")->font()).family();
    QVERIFY2(installed.contains(got), qPrintable(got + QLatin1String(" is not a Song face")));
    QVERIFY(QFontDatabase::writingSystems(got).contains(QFontDatabase::SimplifiedChinese));
}

// A control added to a window without a way to measure it would go unchecked.
void TestTextFit::everyControlIsMeasured() {
    for (const QString& language : languages()) {
        for (const QString& which : {QStringLiteral("main"), QStringLiteral("splash")}) {
            for (const QWidget* w : controlsOf(window(language, which))) {
                QVERIFY2(measure(w, QStringLiteral("x")) || textsOf(w).isEmpty(),
                         qPrintable(language + QLatin1Char(' ') + which + QLatin1Char(' ') +
                                    w->objectName()));
            }
        }
    }
}

void TestTextFit::textFits_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    for (const QString& language : languages()) {
        // The Chinese rows keep the names they always had.
        const QString prefix = language == QLatin1String("zh") ? QString() : language + ' ';
        for (const QString& which : {QStringLiteral("main"), QStringLiteral("splash")}) {
            for (const QWidget* w : controlsOf(window(language, which))) {
                for (const QString& text : textsOf(w)) {
                    const QString tag = prefix + which + QLatin1Char(' ') + w->objectName() +
                                        QLatin1String(" \"") + text + QLatin1Char('"');
                    QTest::newRow(qPrintable(tag)) << language << which << w->objectName() << text;
                }
            }
        }
    }
}

void TestTextFit::textFits() {
    QFETCH(QString, language);
    QFETCH(QString, which);
    QFETCH(QString, control);
    QFETCH(QString, text);
    const QWidget* w = window(language, which)->findChild<QWidget*>(control);
    QVERIFY(w);
    const std::optional<Measure> m = measure(w, text);
    QVERIFY(m);
    const QString report =
        QStringLiteral("%1 %2 %3 \"%4\" (%5, %6 %7 pt): needs %8 px, has %9 px")
            .arg(language, which, control, text, m->what, QFontInfo(w->font()).family())
            .arg(w->font().pointSizeF())
            .arg(m->need)
            .arg(m->room);
    qInfo("%s", qPrintable(report));
    // The lowest reading the offset box can be given has too little room in every face
    // there is: at 14.25 pt "-3276.8" takes 64 px in WenQuanYi Micro Hei, 66 in Noto Sans
    // CJK SC, 67 in Noto Serif CJK SC and 68 in AR PL UMing CN, and the box leaves 51. The
    // box keeps its size; the module's own offsets (-12.8 to 12.7) fit.
    QEXPECT_FAIL("main TM_User_revise \"-3276.8\"", "the offset box is too narrow for -3276.8",
                 Continue);
    QEXPECT_FAIL("en main TM_User_revise \"-3276.8\"", "the offset box is too narrow for -3276.8",
                 Continue);
    QVERIFY2(m->need <= m->room, qPrintable(report));
}

// A button whose English caption had to be shorter than its translation proper (given under
// "full caption") shows the full text as its tool tip; the Chinese twin gets none.
void TestTextFit::shortenedCaptionsShowTheFullText_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("full");
    const UiTranslations english(UiLanguage::English);
    for (const QWidget* w : controlsOf(window(QStringLiteral("zh"), QStringLiteral("main")))) {
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        if (!button)
            continue;
        const QByteArray source = button->text().toUtf8();
        // Without a "full caption" of its own the plain translation is given.
        const QString full =
            QCoreApplication::translate("frmMainControls", source.constData(), "full caption");
        if (full != QCoreApplication::translate("frmMainControls", source.constData()))
            QTest::newRow(qPrintable(w->objectName())) << w->objectName() << full;
    }
}

void TestTextFit::shortenedCaptionsShowTheFullText() {
    QFETCH(QString, control);
    QFETCH(QString, full);
    const auto* english =
        window(QStringLiteral("en"), QStringLiteral("main"))->findChild<QAbstractButton*>(control);
    const auto* chinese =
        window(QStringLiteral("zh"), QStringLiteral("main"))->findChild<QAbstractButton*>(control);
    QVERIFY(english && chinese);
    QVERIFY2(english->text() != full, qPrintable(english->text()));
    QCOMPARE(english->toolTip(), full);
    QCOMPARE(chinese->toolTip(), QString());
}

QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
