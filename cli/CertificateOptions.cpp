/*
 * Separates the certificate options from a command's other arguments. Each argument's name is
 * looked up in slotOf, which gives the field to fill, or null for a word that is passed on in its
 * old order.
 */
#include "CertificateOptions.h"

#include "ValueParsers.h"

namespace {

QString* slotOf(const QString& name, CertificateOptions& o) {
    if (name == QLatin1String("--certificate"))
        return &o.file;
    if (name == QLatin1String("--serial"))
        return &o.serial;
    if (name == QLatin1String("--operator"))
        return &o.operatorName;
    return nullptr;
}

} // namespace

bool TakeCertificateOptions(QStringList& arguments, CertificateOptions& o, QStringList& given,
                            QString& error) {
    QStringList rest;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        if (arg == QLatin1String("--")) {
            // The "--" itself is kept with what follows, for whoever parses the rest.
            rest << arguments.mid(i);
            break;
        }
        // "--serial=A=1" has eq 8 and the name "--serial"; without '=', eq is -1.
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? arg : arg.left(eq);
        QString* slot = slotOf(name, o);
        if (!slot) {
            rest << arg;
            continue;
        }
        const std::optional<QString> value =
            ValueParsers::OptionValue(arguments, i, eq, name, error);
        if (!value)
            return false;
        if (value->trimmed().isEmpty()) {
            error = QStringLiteral("%1 needs a value that is not empty").arg(name);
            return false;
        }
        if (given.contains(name)) {
            error = QStringLiteral("%1 given twice").arg(name);
            return false;
        }
        *slot = *value;
        given << name;
    }
    // Reached only without a mistake; after an earlier return, o and given may already hold some
    // options.
    arguments = rest;
    return true;
}

QStringList CertificateOptionNames() {
    return {QStringLiteral("--certificate"), QStringLiteral("--serial"),
            QStringLiteral("--operator")};
}
