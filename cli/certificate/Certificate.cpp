/*
 * Draws certificate pages into a PDF and puts the finished file in place in one step. The write
 * first makes sure a GUI application exists, since fonts depend on it, then opens the replacement
 * file, draws the pages in order and commits only after the painter and the PDF writer are done.
 * Drawing runs through one vertical position, which each helper reads, checks against the sheet's
 * height and moves down by what it drew. Helpers therefore have to be called in the order their
 * output appears on paper.
 */
#include "Certificate.h"

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPainter>
#include <QPdfWriter>
#include <memory>

namespace {

// Sets the unit of all coordinates here: with A4 and 20 mm margins the drawable area is roughly
// 2007 by 3035 dots.
constexpr int kDotsPerInch = 300;

// Lays out the pages top to bottom; a page that runs out of room goes on
// over the next sheet. Texts too long for their column are cut with an
// ellipsis; the verdict's reason is wrapped in full.
class PagePainter {
public:
    // Constructing the painter on the writer already begins the document, so page size, margins
    // and resolution have to be set on the writer beforehand. Whether that start succeeded is told
    // by isActive(), to be asked before the first paint().
    explicit PagePainter(QPdfWriter& writer)
        : writer_(writer), painter_(&writer), body_(QStringLiteral("DejaVu Sans"), 10) {
        // Shaping would join "fi" and "ff" into ligatures, which text taken
        // from the PDF (a search, a copy) then holds.
        body_.setStyleStrategy(QFont::PreferNoShaping);
        // The other fonts are copies, so the style strategy has to be set on body_ before this
        // point or they would shape their text after all.
        bold_ = body_;
        bold_.setBold(true);
        small_ = body_;
        small_.setPointSize(8);
        title_ = bold_;
        title_.setPointSize(16);
    }
    bool isActive() const { return painter_.isActive(); }
    void end() { painter_.end(); }

    void paint(const CertificatePage& page, bool first) {
        // The writer opens with a sheet ready, so only later pages ask for a new one; doing it for
        // the first as well would leave a blank sheet in front.
        if (!first)
            writer_.newPage();
        y_ = 0;
        heading(page);
        field(QStringLiteral("Time"), page.time.toUTC().toString(Qt::ISODate));
        field(QStringLiteral("Tool"), page.tool);
        field(QStringLiteral("Host"), page.host);
        field(QStringLiteral("Port"), page.port);
        field(QStringLiteral("Line"), page.line);
        field(QStringLiteral("Station"), QString::number(page.station));
        // The optional keeps an ID of 0, shown as "0 (0x0000)", apart from one that was never
        // read. An ID of 250 gives "250 (0x00FA)": decimal, then hex padded to four digits.
        field(QStringLiteral("Module ID"),
              page.id ? QStringLiteral("%1 (0x%2)")
                            .arg(*page.id)
                            .arg(QString::number(*page.id, 16).toUpper().rightJustified(4, '0'))
                      : QStringLiteral("not read"));
        field(QStringLiteral("Serial number"), orNone(page.serial));
        field(QStringLiteral("Operator"), orNone(page.operatorName));
        for (const auto& fact : page.facts)
            field(fact.first, fact.second);
        y_ += lineHeight(body_);
        rows(page);
        y_ += lineHeight(body_);
        text(0, QStringLiteral("Verdict: ") + Certificate::VerdictText(page), title_);
        if (!page.error.isEmpty())
            paragraph(QStringLiteral("Why: ") + page.error);
    }

private:
    static QString orNone(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

    int width() const { return painter_.viewport().width(); }
    int height() const { return painter_.viewport().height(); }
    // The writer is passed as the device so that the metrics are in its 300 dpi dots; without it
    // they would be in the screen's resolution and the lines would overlap.
    int lineHeight(const QFont& f) const { return QFontMetrics(f, &writer_).lineSpacing(); }

    void heading(const CertificatePage& page) {
        text(0, QStringLiteral("TQM6C250 test certificate"), title_);
        text(0, page.command, bold_);
        y_ += lineHeight(body_) / 2;
    }

    // Draws one name and value line, the name in the left quarter and the value in the rest. The
    // line takes the body font's height even when the value is in small type, which keeps the
    // spacing of the header even.
    void field(const QString& name, const QString& value) {
        room(lineHeight(body_));
        painter_.setFont(bold_);
        painter_.drawText(QRect(0, y_, width() / 4, lineHeight(body_)), Qt::AlignLeft, name);
        const QRect valueRect(width() / 4, y_, width() * 3 / 4, lineHeight(body_));
        // A long value (a path, a hash) in the small type rather than cut.
        const bool fits =
            QFontMetrics(body_, &writer_).horizontalAdvance(value) <= valueRect.width();
        const QFont& font = fits ? body_ : small_;
        painter_.setFont(font);
        // Even small type may be too wide. The cut is then made in the middle, so that both the
        // start of a path and its file name stay readable.
        painter_.drawText(
            valueRect, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(font, &writer_).elidedText(value, Qt::ElideMiddle, valueRect.width()));
        y_ += lineHeight(body_);
    }

    void rows(const CertificatePage& page) {
        const QStringList header = {QStringLiteral("Check"), QStringLiteral("Expected"),
                                    QStringLiteral("Measured"), QStringLiteral("Result")};
        row(header, bold_);
        // row() has already moved y_ on, so the line lands under the header cells and not across
        // them.
        painter_.drawLine(0, y_, width(), y_);
        for (const CertificateRow& r : page.rows)
            row({r.item, r.expected, r.measured,
                 r.ok ? QStringLiteral("ok") : QStringLiteral("NOT OK")},
                r.ok ? body_ : bold_);
        if (page.rows.isEmpty())
            row({QStringLiteral("(nothing checked)"), QString(), QString(), QString()}, body_);
    }

    // Draws one table line, all cells in the same font. Room is asked for once, before the first
    // cell, so a line is never split between two sheets.
    void row(const QStringList& cells, const QFont& font) {
        room(lineHeight(font));
        painter_.setFont(font);
        // Column edges as shares of the width. Four columns need five edges, because each cell
        // reads the next entry as its right side; a fifth cell would read past the end.
        static const double kColumns[] = {0.0, 0.34, 0.62, 0.86, 1.0};
        for (int c = 0; c < cells.size(); ++c) {
            const int left = static_cast<int>(width() * kColumns[c]);
            const int right = static_cast<int>(width() * kColumns[c + 1]);
            // The 15 dots taken off keep neighbouring texts apart. At a width of 2007, the second
            // column runs from 682 to 1244 and its cell is 547 wide.
            const QRect cell(left, y_, right - left - kDotsPerInch / 20, lineHeight(font));
            painter_.drawText(
                cell, Qt::AlignLeft,
                QFontMetrics(font, &writer_).elidedText(cells.at(c), Qt::ElideRight, cell.width()));
        }
        y_ += lineHeight(font);
    }

    void text(int x, const QString& s, const QFont& font) {
        room(lineHeight(font));
        painter_.setFont(font);
        painter_.drawText(QRect(x, y_, width() - x, lineHeight(font)), Qt::AlignLeft, s);
        y_ += lineHeight(font);
    }

    // Text that may be longer than a line, wrapped at word boundaries.
    void paragraph(const QString& s) {
        painter_.setFont(body_);
        // Measured with the same font, width and wrap flags as the drawing below; if they
        // differed, the height reserved would not match the lines drawn. The second flag lets a
        // word wider than the sheet break inside.
        const QRect bounds = QFontMetrics(body_, &writer_)
                                 .boundingRect(QRect(0, 0, width(), height()),
                                               Qt::TextWordWrap | Qt::TextWrapAnywhere, s);
        room(bounds.height());
        painter_.drawText(QRect(0, y_, width(), bounds.height()),
                          Qt::TextWordWrap | Qt::TextWrapAnywhere, s);
        y_ += bounds.height();
    }

    // A new sheet when what comes next does not fit.
    void room(int needed) {
        // Content that ends exactly at the bottom edge still fits. Callers must ask before they
        // use y_, because a new sheet sets it back to 0.
        if (y_ + needed <= height())
            return;
        writer_.newPage();
        y_ = 0;
    }

    QPdfWriter& writer_;
    QPainter painter_;
    QFont body_;
    QFont bold_;
    QFont small_;
    QFont title_;
    int y_ = 0;
};

#ifndef Q_OS_WIN
// Without its platform plugin a QGuiApplication ends the process; a missing
// one is said instead.
bool offscreenPluginFound() {
    // An unset variable splits into one empty entry, which the loop skips; otherwise it would look
    // for the plugin under the root folder. Qt's own plugin folder comes last.
    QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'));
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
    for (const QString& folder : folders) {
        if (!folder.isEmpty() &&
            QFileInfo::exists(folder + QStringLiteral("/platforms/libqoffscreen.so")))
            return true;
    }
    return false;
}
#endif

// Fonts need a QGuiApplication; the command line has none of its own. It
// runs on servers and in services, so never on the display's platform.
std::unique_ptr<QGuiApplication> guiApplicationIfNone() {
    // Null has two meanings: an application of some kind already exists, or the plugin is missing.
    // write() tells them apart by looking at the instance afterwards.
    if (QCoreApplication::instance())
        return nullptr;
#ifndef Q_OS_WIN
    if (!offscreenPluginFound())
        return nullptr;
#endif
    // Static because QGuiApplication keeps a reference to argc and uses argv for as long as it
    // lives, which is beyond this function's return.
    static int argc = 3;
    static char program[] = "tqm6c250-cli";
    static char platformOption[] = "-platform";
#ifdef Q_OS_WIN
    static char platform[] = "windows";
#else
    static char platform[] = "offscreen";
#endif
    static char* argv[] = {program, platformOption, platform, nullptr};
    // The platform's start remarks on the session it finds (no runtime
    // folder under a service); the command line's own messages are its own.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                qt_message_output(type, context, text);
        });
    auto app = std::make_unique<QGuiApplication>(argc, argv);
    // The filter covers only the construction. Left installed, it would swallow the warnings and
    // debug output of everything that follows.
    qInstallMessageHandler(previous);
    return app;
}

} // namespace

// Any verdict other than exactly "ok" counts as a fail, an empty one included, so a page without a
// verdict cannot read as a pass.
QString Certificate::VerdictText(const CertificatePage& page) {
    if (page.verdict == QLatin1String("ok"))
        return QStringLiteral("PASS");
    return QStringLiteral("FAIL (%1)").arg(page.verdict);
}

FileResult Certificate::write(const QString& path) const {
    // Declared first so that it is destroyed last: the painter, its fonts and the PDF writer all
    // need the application while they exist.
    const std::unique_ptr<QGuiApplication> own = guiApplicationIfNone();
    // A plain QCoreApplication is not enough for fonts, and a second application object cannot be
    // made beside it, so that case is reported as an error of its own.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return FileResult::Failed(
            QCoreApplication::instance()
                ? QStringLiteral("a certificate needs Qt's GUI application")
                : QStringLiteral("Qt's offscreen platform plugin is not installed (Debian: "
                                 "qt6-qpa-plugins); no certificate written"));
    FileReplacer file(path);
    const FileResult opened = file.open();
    if (!opened.ok)
        return opened;
    {
        // The inner block ends the painter's and then the writer's life before commit(), so the
        // PDF is complete when the file is put in place. A return from inside the block skips the
        // commit.
        QPdfWriter writer(file.device());
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        writer.setResolution(kDotsPerInch);
        writer.setTitle(QStringLiteral("TQM6C250 test certificate"));
        // An empty certificate has no first page to take the tool's name from, and first() must
        // not be called on an empty list.
        writer.setCreator(pages_.isEmpty() ? QString() : pages_.first().tool);
        PagePainter painter(writer);
        if (!painter.isActive())
            return FileResult::Failed(QStringLiteral("the PDF writer did not start"));
        for (qsizetype i = 0; i < pages_.size(); ++i)
            painter.paint(pages_.at(i), i == 0);
        painter.end();
    }
    return file.commit();
}
