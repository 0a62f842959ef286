/*
 * Translates between the lines of the settings file and the structs that hold them, and checks
 * values before they are used. Reading and writing share one layout: five lines for the incoming
 * folder, the flag and the local node, then three lines per remote node. The writers do not check
 * anything themselves, so checkSettings has to run before settingsLines. The checks stop at the
 * first problem and return its message, and the larger ones are built from the smaller ones.
 */
#include "manager/store/DbDefaults.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <QRegularExpression>

namespace qv {

LocalAndRemoteNodes LoadDBDefaults(const QStringList& lines) {
    LocalAndRemoteNodes n;
    // An index past the end reads as an empty text, so a short or empty file gives empty fields.
    auto at = [&](int i) { return i < lines.size() ? lines[i] : QString(); };
    n.LOCALDICOMIP = at(2);
    n.LOCALDICOMAET = at(3);
    n.LOCALDICOMPORT = at(4);
    for (int k = 0; k < kMaxDicomNodes; ++k) {
        const int first = kLocalNodeLines + 3 * k;
        if (first >= lines.size()) break;
        // The file holds address, AET, port, but the struct starts with the AET, hence first + 1
        // before first.
        n.DCMNODES[k] = TDcmNodesRec{at(first + 1), at(first), at(first + 2)};
    }
    return n;
}

std::optional<bool> multithreadingFromLine(const QString& line) {
    bool ok = false;
    const int value = line.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return value == 0 || value >= 2;
}

QStringList settingsLines(const SettingsContent& s) {
    QString line0 = s.incomingLine;
    if (!line0.endsWith(QLatin1Char('/'))) line0 += QLatin1Char('/');
    // The flag is stored inverted, 0 for on, which multithreadingFromLine turns back into the same
    // bool.
    QStringList lines{line0, s.multithreaded ? QStringLiteral("0") : QStringLiteral("1"),
                      s.localIP, s.localAET, s.localPort};
    // The order must match the triples LoadDBDefaults reads. Nodes past the 16th would be written
    // here but not read back; checkSettings refuses such a list.
    for (const TDcmNodesRec& node : s.nodes) lines << node.IP << node.AET << node.PORT;
    return lines;
}

QStringList defaultSettingsLines(const QString& incomingFolder) {
    QString line0 = QStringLiteral("@") + incomingFolder;
    if (!line0.endsWith(QLatin1Char('/'))) line0 += QLatin1Char('/');
    return {line0, QStringLiteral("0"), QStringLiteral("127.0.0.1"), QStringLiteral("QVMANAGER"),
            QStringLiteral("11112")};
}

namespace {

// A line break inside a value would spread it over two lines of the file and shift the lines after
// it.
bool hasControlCharacter(const QString& s) {
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

}  // namespace

// Values go on the command lines of the DICOM tools: one starting with "-" would be taken
// as an option there.
QString checkAET(const QString& aet) {
    if (aet.trimmed().isEmpty()) return QStringLiteral("The application entity title is empty.");
    if (aet.size() > 16)
        return QStringLiteral("The application entity title \"%1\" is longer than 16 characters.").arg(aet);
    // The backslash separates multiple values in DICOM text, so it cannot be part of a title.
    if (aet.startsWith(QLatin1Char('-')) || aet.contains(QLatin1Char('\\')) || hasControlCharacter(aet))
        return QStringLiteral("The application entity title \"%1\" holds a character that is not allowed.")
            .arg(aet);
    for (QChar c : aet)
        if (c.unicode() > 0x7e)
            return QStringLiteral("The application entity title \"%1\" holds a character that is not allowed.")
                .arg(aet);
    return {};
}

QString checkPort(const QString& port) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    // Text that fails the pattern becomes 0 and is refused by the range test; "70000" passes the
    // pattern but not the range.
    const int value = digits.match(port).hasMatch() ? port.toInt() : 0;
    if (value < 1 || value > 65535)
        return QStringLiteral("The port \"%1\" is not a number from 1 to 65535.").arg(port);
    return {};
}

QString checkAddress(const QString& address) {
    // A dotted IPv4 address, an IPv6 address, or a host name of letters, digits and "-" labels.
    static const QRegularExpression hostName(QStringLiteral(
        "^(?=.{1,253}$)[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    static const QRegularExpression dottedNumbers(QStringLiteral("^[0-9.]+$"));
    const QByteArray bytes = address.toLatin1();
    unsigned char buffer[sizeof(in6_addr)];
    if (inet_pton(AF_INET, bytes.constData(), buffer) == 1) return {};
    if (address.contains(QLatin1Char(':')) && inet_pton(AF_INET6, bytes.constData(), buffer) == 1) return {};
    if (!dottedNumbers.match(address).hasMatch() && hostName.match(address).hasMatch()) return {};
    return QStringLiteral("The address \"%1\" is not an IP address or a host name.").arg(address);
}

QString checkIncomingLine(const QString& line) {
    if (hasControlCharacter(line))
        return QStringLiteral("The incoming path holds a character that is not allowed.");
    QString path = line;
    // The "@" comes off first, so "@-in" is refused just like "-in".
    if (path.startsWith(QLatin1Char('@'))) path.remove(0, 1);
    if (path.startsWith(QLatin1Char('-')))
        return QStringLiteral("The incoming path \"%1\" may not start with \"-\".").arg(path);
    return {};
}

QString checkNode(const TDcmNodesRec& node) {
    if (QString m = checkAET(node.AET); !m.isEmpty()) return m;
    if (QString m = checkAddress(node.IP); !m.isEmpty()) return m;
    return checkPort(node.PORT);
}

QString checkSettings(const SettingsContent& s) {
    if (QString m = checkIncomingLine(s.incomingLine); !m.isEmpty()) return m;
    // The record is filled by position, AET before IP, unlike the order in the file.
    if (QString m = checkNode(TDcmNodesRec{s.localAET, s.localIP, s.localPort}); !m.isEmpty())
        return QStringLiteral("Host: ") + m;
    if (s.nodes.size() > static_cast<size_t>(kMaxDicomNodes))
        return QStringLiteral("No free Network Node available!");
    for (const TDcmNodesRec& node : s.nodes)
        if (QString m = checkNode(node); !m.isEmpty()) return node.AET + QStringLiteral(": ") + m;
    return {};
}

}  // namespace qv
