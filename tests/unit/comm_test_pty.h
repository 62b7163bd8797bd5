// Pseudo-terminals and socket pairs for the communications tests: the far end of a pty plays
// the caller's modem, the near end is the device the driver opens.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace zv::test {

struct Pty {
    int Master = -1;
    std::string SlavePath;

    Pty() {
        Master = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(Master, 0);
        EXPECT_EQ(::grantpt(Master), 0);
        EXPECT_EQ(::unlockpt(Master), 0);
        SlavePath = ::ptsname(Master);
    }
    ~Pty() { Hangup(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // The caller hangs up.
    void Hangup() {
        if (Master >= 0) ::close(Master);
        Master = -1;
    }
    void Write(const std::string& bytes) const {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(Master, bytes.data() + done, bytes.size() - done);
            ASSERT_GT(n, 0);
            done += static_cast<std::size_t>(n);
        }
    }
    // Everything readable within waitMs of quiet.
    std::string ReadAvailable(int waitMs = 50) const { return ReadFd(Master, waitMs); }

    static std::string ReadFd(int fd, int waitMs) {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, waitMs) <= 0 || !(p.revents & POLLIN)) break;
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
};

// A connected pair of stream sockets: [0] for the door, [1] for the caller.
struct SocketPair {
    int Fd[2] = {-1, -1};
    SocketPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, Fd), 0); }
    ~SocketPair() {
        CloseCaller();
        if (Fd[0] >= 0) ::close(Fd[0]);
    }
    void CloseCaller() {
        if (Fd[1] >= 0) ::close(Fd[1]);
        Fd[1] = -1;
    }
    void CallerWrite(const std::string& bytes) const {
        ASSERT_EQ(::write(Fd[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::string CallerRead(int waitMs = 50) const { return Pty::ReadFd(Fd[1], waitMs); }
};

// Bytes 0-255 over and over (NUL and 0xFF included), so order and loss both show.
inline std::string Pattern(std::size_t n, unsigned seed = 0) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + seed + i / 256) & 0xFF);
    return s;
}

} // namespace zv::test
