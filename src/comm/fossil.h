// The link driver: the caller's link that the BBS opened before it started the door, by
// default the door's standard input and output. It works over any descriptor pair (a socket
// can be attached with FossilAttach). The nine operations keep the answers the door relies
// on: initialisation answers 1954h, status carries "data waiting" (bit 8) and "carrier"
// (bit 7), receive never blocks in practice because the switch asks status first.
//
// Output collects in a buffer that FossilPump, FossilFlushOutput and a full buffer write out;
// FossilPump also reads what the link holds. A tty link goes into raw mode at initialisation
// and back to its found modes at deinitialisation (and at program end).
#pragma once

#include "platform/fdlink.h"

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace zv {

inline constexpr std::uint16_t kFossilAnswer = 0x1954;
inline constexpr std::uint16_t kFossilDataWaiting = 0x0100; // AH bit 0
inline constexpr std::uint16_t kFossilCarrier = 0x0080;     // AL bit 7

struct FossilLink {
    int InFd = -1; // -1: the standard streams
    int OutFd = -1;
    bool Initialised = false;
    bool HungUp = false;     // either stream has ended or failed
    bool InputEnded = false; // the input stream has (what it held before is still read)
    bool RawSet = false;
    platform::TtyModes SavedModes;
    std::deque<std::uint8_t> Received; // read from the link, not yet taken
    std::string Pending;               // taken for sending, not yet written
    std::uint8_t RateCode = 0;         // the last rate code set
};

extern FossilLink Link;
// Puts a raw tty link back and forgets everything.
void ResetFossilLink();

// Uses this descriptor pair as the link from now on.
void FossilAttach(int inFd, int outFd);
int FossilInFd();
int FossilOutFd();

// 1954h when both descriptors are open (for reading and writing), else 0.
std::uint16_t FossilInit(std::uint16_t port);
// Writes what is pending and puts a raw tty back as it was found.
void FossilDeinit(std::uint16_t port);
// Records the rate code and, on a tty link, sets the rate itself (rounded to a standard one).
void FossilSetRate(std::uint16_t port, std::int32_t rate);
// Returns once the byte is taken (written out when the buffer is full).
void FossilSend(std::uint16_t port, std::uint8_t b);
// FossilSend for each byte of s, in one piece.
void FossilSendString(std::uint16_t port, std::string_view s);
// AH (bit 8 up) bit 0: data waiting; AL bit 7: carrier.
std::uint16_t FossilStatus(std::uint16_t port);
// The next byte, waiting for one; 0 when the link hangs up first.
std::uint8_t FossilReceive(std::uint16_t port);
// Returns after all pending output has been written (and sent, on a tty), or the link hung up.
void FossilFlushOutput(std::uint16_t port);
void FossilPurgeOutput(std::uint16_t port);
void FossilPurgeInput(std::uint16_t port);

// Without blocking: writes what the link takes, reads what it holds.
void FossilPump();
// The input descriptor while the link is up, else -1.
int FossilWaitFd();
// What a wait should poll: the input descriptor while the link is up and the read-ahead has
// room, the output descriptor while output is pending; else -1.
int FossilReadWaitFd();
int FossilWriteWaitFd();

// The rate code: 03h (8N1) plus the top three bits from the rate table; 19200's code for
// any rate the table lacks.
std::uint8_t FossilRateCode(std::int32_t rate);

} // namespace zv
