#pragma once
// Console forms of the dialog calls for the format code and the console programs: every
// message is one whole line on standard output, safe to call from several threads (the
// desktop program relays the perfusion program's output through a pipe).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/NumberConversion.h"

namespace qv {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = uint16_t;  // bit set of TMsgDlgBtn
inline constexpr int MRNO = 0;
inline constexpr int MRABORT = 1;
inline constexpr int MRCANCEL = 2;

void SHOWMESSAGE(std::string_view text);

// Collects the SHOWMESSAGE lines of the calling thread while it lives (the innermost one when
// several are nested); they reach standard output only when `echo` is set. A reader's caller
// gets the reader's messages this way without each reader passing them up.
class MessageCapture {
public:
    explicit MessageCapture(bool echo);
    ~MessageCapture();
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    std::vector<std::string> lines;

private:
    friend void SHOWMESSAGE(std::string_view text);
    bool echo_;
    MessageCapture* outer_;
};
void SHOWMSG(std::string_view text);
void MSG(std::string_view text);
void VX(double a, double b, double c, double d);     // "a:b:c:d"
void MSGFX(double a, double b, double c, double d);  // "axbxcxd"
int16_t MSGDLG(std::string_view msg, TMsgDlgType type, TMsgDlgButtons buttons, int32_t helpctx);
std::string GETSTR(std::string_view prompt);
int32_t GETINT(std::string_view text, int32_t lmin, int32_t ldefault, int32_t lmax);
void MYREADLN();

// Message routines of the shared-types unit.
void FX(double a);
void FX(double a, double b);
void FX(double a, double b, double c);
void FX(double a, double b, double c, double d);  // "axbxcxd"
bool OKMSG(std::string_view msg);  // asks through MSGDLG, which never answers cancel
void SHOWDEBUG(std::string_view text);
bool RESETINIDEFAULTS();  // false: there are no defaults to reset

}  // namespace qv
