/*
 * Draws one index from 0 to 51 per character, independently of the others, so a letter can occur
 * more than once.
 */
#include "manager/store/RandomPassword.h"

#include <QRandomGenerator>

namespace qv {

QString RANDOMPASSWORD(int PLEN) {
    static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QString password;
    for (int i = 0; i < PLEN; ++i)
        password += letters.at(static_cast<qsizetype>(QRandomGenerator::system()->bounded(letters.size())));
    return password;
}

}  // namespace qv
