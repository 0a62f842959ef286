#include "support/LoopbackPort.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QStringList>
#include <random>

namespace qv::test {

int freeLocalPort() {
    // Ports the kernel hands out as client ports are avoided: between this choice and the
    // listener's start, a connection of another test running at the same time could take one.
    int ephemeralLow = 32768, ephemeralHigh = 60999;
    if (QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range")); range.open(QIODevice::ReadOnly)) {
        const QStringList bounds = QString::fromLatin1(range.readAll()).simplified().split(QLatin1Char(' '));
        if (bounds.size() == 2) {
            ephemeralLow = bounds[0].toInt();
            ephemeralHigh = bounds[1].toInt();
        }
    }
    const int first = ephemeralLow > 11000 ? 10000 : ephemeralHigh + 1;
    const int count = ephemeralLow > 11000 ? ephemeralLow - first : 65536 - first;
    std::mt19937 pick(std::random_device{}());
    for (int attempt = 0; attempt < 1000 && count > 0; ++attempt) {
        const int port = first + static_cast<int>(pick() % static_cast<unsigned>(count));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (free) return port;
    }
    return 0;
}

}  // namespace qv::test
