/*
 * An FTP client over POSIX sockets: one control connection carries command lines and numbered
 * replies, and each transfer opens its own data connection, either passive (the client connects to
 * the port the server names, on the control peer's address) or active (the client listens and
 * announces its address with EPRT or PORT). Connect opens the control link to the host or a proxy,
 * logs on, reads FEAT and sets binary type; Transfer then opens a data link, sends the command,
 * pumps bytes between the data socket and caller callbacks and reads the final reply. An eventfd
 * polled beside data and connect waits lets Abort end them; control-connection waits never poll
 * it. Buffered control input, the FEAT lines, per-session fallback flags and one reusable transfer
 * buffer persist between calls.
 */
#include "platform/FtpClient.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sstream>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Size of the session's one transfer buffer, and so the most that one source call or one recv of a
// transfer handles: 256 KiB.
constexpr size_t TransferChunk = size_t{256} * 1024;
// What a server may send before it counts as broken: one reply line, one whole reply,
// one listing.
constexpr size_t MaxReplyLine = size_t{64} * 1024;
constexpr size_t MaxReply = size_t{1024} * 1024;
constexpr size_t MaxListingBytes = size_t{64} * 1024 * 1024;
// Counted as newline characters in the listing text, and checked in List beside the byte limit.
constexpr size_t MaxListingEntries = 500000;

// Outcome of a socket wait; Aborted means the abort eventfd became readable, Ready that the socket
// event came or the operation finished.
enum class TWait
{
    Ready,
    Timeout,
    Aborted,
    Failed
};

// Uppercases byte by byte, so FEAT names and MLST fact names compare without regard to case.
std::string UpperAscii(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) { return std::toupper(c); });
    return result;
}

// Strips leading blanks and tabs and trailing blanks, tabs and carriage returns, e.g. "  MLST
// type*;\r" gives "MLST type*;"; an all-blank text gives an empty string.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Numeric text of an IPv4 or IPv6 address; any other family gives an empty string because the
// buffer starts zeroed.
std::string AddressText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    }
    return text;
}

// Any family other than AF_INET is read as IPv6, so callers must pass only these two families.
uint16_t AddressPort(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) {
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
}

void SetAddressPort(sockaddr_storage& address, uint16_t port)
{
    if (address.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in&>(address).sin_port = htons(port);
    } else {
        reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(port);
    }
}

// The name of a file for a command: a bare name must not smuggle a line end into the session.
bool SafeArgument(const std::string& text)
{
    // Command runs each whole command line through this, so a name or password holding CR or LF is
    // refused before anything is sent.
    return text.find_first_of("\r\n") == std::string::npos;
}

} // namespace

// A TCP socket in non-blocking mode whose waits end on data, a time-out or the abort signal.
class TFtpClient::TSocket
{
public:
    TSocket() = default;
    // The object owns its descriptor and closes it once; copying is deleted so no two objects
    // close the same number.
    ~TSocket() { Close(); }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;

    bool IsOpen() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    void Close()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

    // Takes ownership of fd, closing any earlier one. Non-blocking mode makes send and recv return
    // EAGAIN instead of blocking, so every wait goes through poll with its time-out; TCP_NODELAY
    // sends short command lines at once. fd may be -1 from a failed socket(); ConnectTo and Listen
    // check m_fd afterwards.
    void Adopt(int fd)
    {
        Close();
        m_fd = fd;
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        const int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }

    // Polls the socket for events and, when abortFd is valid, the eventfd; a time-out of 0 just
    // checks. EINTR restarts the poll with the full time-out.
    TWait Wait(short events, int timeoutMs, int abortFd) const
    {
        pollfd fds[2] = {{m_fd, events, 0}, {abortFd, POLLIN, 0}};
        // Callers on the control connection pass -1, so only the socket is polled and Abort cannot
        // break into a command or reply.
        const nfds_t count = abortFd >= 0 ? 2 : 1;
        for (;;) {
            const int n = ::poll(fds, count, timeoutMs);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return TWait::Failed;
            }
            if (n == 0) {
                return TWait::Timeout;
            }
            // The abort is checked before the socket, so an abort wins even when data is ready in
            // the same poll.
            if (count == 2 && (fds[1].revents & POLLIN)) {
                return TWait::Aborted;
            }
            // Ready also comes when poll reports only POLLERR or POLLHUP; the following send, recv
            // or SO_ERROR check then sees the error.
            return TWait::Ready;
        }
    }

    // Connects to the first address of host:port that answers.
    bool Connect(const std::string& host, uint16_t port, int timeoutMs, int abortFd, std::string& error)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        // The port goes in as a decimal service string; AF_UNSPEC yields IPv4 and IPv6 results in
        // the resolver's order.
        const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
        if (rc != 0) {
            error = "Cannot resolve " + host + ": " + gai_strerror(rc);
            return false;
        }
        bool connected = false;
        // Each address is tried in turn; on total failure, error holds the message of the last
        // attempt.
        for (addrinfo* ai = found; ai && !connected; ai = ai->ai_next) {
            connected = ConnectTo(ai->ai_addr, ai->ai_addrlen, timeoutMs, abortFd, error);
        }
        freeaddrinfo(found);
        return connected;
    }

    bool ConnectTo(const sockaddr* address, socklen_t length, int timeoutMs, int abortFd, std::string& error)
    {
        // Adopt closes the socket of an earlier failed attempt, so each address in Connect's loop
        // starts on a fresh socket.
        Adopt(::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (m_fd < 0) {
            error = std::string("socket: ") + std::strerror(errno);
            return false;
        }
        // A non-blocking connect usually returns EINPROGRESS; immediate success is taken as is.
        if (::connect(m_fd, address, length) == 0) {
            return true;
        }
        if (errno != EINPROGRESS) {
            error = std::string("connect: ") + std::strerror(errno);
            Close();
            return false;
        }
        const TWait waited = Wait(POLLOUT, timeoutMs, abortFd);
        int soError = 0;
        socklen_t len = sizeof soError;
        // The socket becoming writable ends the connect; SO_ERROR then tells whether it succeeded.
        if (waited == TWait::Ready && getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &soError, &len) == 0 && soError == 0) {
            return true;
        }
        error = waited == TWait::Timeout   ? "Connection timed out"
                : waited == TWait::Aborted ? "Connection aborted"
                                           : std::string("connect: ") + std::strerror(soError ? soError : errno);
        Close();
        return false;
    }

    // Binds to the control connection's local address with port 0 so the kernel picks a free port,
    // which OpenActive reads back with LocalAddress; a backlog of 1 fits the single data
    // connection expected.
    bool Listen(const sockaddr_storage& local, std::string& error)
    {
        sockaddr_storage address = local;
        SetAddressPort(address, 0);
        Adopt(::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const socklen_t length = address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, 1) != 0) {
            error = std::string("listen: ") + std::strerror(errno);
            Close();
            return false;
        }
        return true;
    }

    // Waits for and accepts one connection, which the target adopts and so turns non-blocking with
    // TCP_NODELAY.
    TWait Accept(TSocket& into, int timeoutMs, int abortFd) const
    {
        const TWait waited = Wait(POLLIN, timeoutMs, abortFd);
        if (waited != TWait::Ready) {
            return waited;
        }
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            return TWait::Failed;
        }
        into.Adopt(fd);
        return TWait::Ready;
    }

    // Sends everything; stops on a time-out without progress or on the abort signal.
    TWait SendAll(const char* data, size_t size, int timeoutMs, int abortFd)
    {
        // The time-out applies to each wait, not to the whole send, so a slow peer that keeps
        // taking bytes never times out.
        while (size > 0) {
            const ssize_t sent = ::send(m_fd, data, size, MSG_NOSIGNAL);
            if (sent > 0) {
                data += sent;
                size -= static_cast<size_t>(sent);
                continue;
            }
            // A zero return and EAGAIN, EWOULDBLOCK or EINTR all fall through to waiting for
            // writability.
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return TWait::Failed;
            }
            const TWait waited = Wait(POLLOUT, timeoutMs, abortFd);
            if (waited != TWait::Ready) {
                return waited;
            }
        }
        // A last zero-time look at the eventfd reports an abort raised while the final bytes went
        // out, even though everything was sent.
        return abortFd >= 0 && Wait(0, 0, abortFd) == TWait::Aborted ? TWait::Aborted : TWait::Ready;
    }

    // Receives what is there (waiting for it); received = 0 at the end of the stream.
    TWait Receive(char* buf, size_t size, size_t& received, int timeoutMs, int abortFd)
    {
        for (;;) {
            // A zero return passes through as Ready with received 0, which callers read as the end
            // of the stream.
            const ssize_t n = ::recv(m_fd, buf, size, 0);
            if (n >= 0) {
                received = static_cast<size_t>(n);
                return TWait::Ready;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return TWait::Failed;
            }
            const TWait waited = Wait(POLLIN, timeoutMs, abortFd);
            if (waited != TWait::Ready) {
                return waited;
            }
        }
    }

    bool LocalAddress(sockaddr_storage& address) const
    {
        socklen_t length = sizeof address;
        return getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    }

    bool PeerAddress(sockaddr_storage& address) const
    {
        socklen_t length = sizeof address;
        return getpeername(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    }

private:
    int m_fd = -1;
};

// One link per transfer; its sockets close in their destructors on every path out of Transfer.
struct TFtpClient::TDataLink
{
    TSocket Socket;
    TSocket Listener; // active mode: waits for the server's connection
};

TFtpClient::TFtpClient() : m_control(std::make_unique<TSocket>())
{
    // Non-blocking, so ClearAbort's read loop ends once the counter is drained; if eventfd fails,
    // m_abortFd is negative and waits run without an abort check, leaving only the m_aborted flag.
    m_abortFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

TFtpClient::~TFtpClient()
{
    m_control->Close();
    if (m_abortFd >= 0) {
        ::close(m_abortFd);
    }
}

// Returns false so callers can write return Fail(...) or ok || Fail(...).
bool TFtpClient::Fail(const std::string& error)
{
    m_error = error;
    return false;
}

void TFtpClient::DropConnection(const std::string& error)
{
    // Buffered input is dropped too, so a later session never reads stale reply bytes; a closed
    // control socket is how callers learn the session was lost.
    m_control->Close();
    ClearInput();
    m_error = error;
}

void TFtpClient::ClearInput()
{
    m_input.clear();
    m_scanned = 0;
}

void TFtpClient::Abort()
{
    // The flag is checked at transfer start and between upload chunks; the eventfd write wakes any
    // wait that was given m_abortFd.
    m_aborted = true;
    const uint64_t one = 1;
    if (m_abortFd >= 0 && ::write(m_abortFd, &one, sizeof one) < 0) {
        // the counter cannot overflow with single increments; nothing to do
    }
}

void TFtpClient::ClearAbort()
{
    uint64_t value = 0;
    // Reading an eventfd returns and zeroes its counter; the loop stops at EAGAIN, leaving no
    // stale signal for the next wait.
    while (m_abortFd >= 0 && ::read(m_abortFd, &value, sizeof value) > 0) {
    }
    m_aborted = false;
}

bool TFtpClient::AbortPending() const
{
    return m_aborted;
}

// ---- control connection -------------------------------------------------------------------

bool TFtpClient::ReadLine(std::string& line)
{
    // Returns one line without its LF or trailing CR and keeps any bytes after it in m_input for
    // the next call, reading 4 KiB at a time until a line is complete.
    for (;;) {
        // Only what came in since the last look is searched: a long line costs no rescans.
        const size_t end = m_input.find('\n', m_scanned);
        if (end != std::string::npos) {
            line = m_input.substr(0, end);
            m_input.erase(0, end + 1);
            m_scanned = 0;
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        // Everything buffered has been searched; the next search starts at this offset.
        m_scanned = m_input.size();
        // The size is checked only after the search, so a complete line already buffered is
        // returned first; 70 KiB without an LF drops the session.
        if (m_input.size() > MaxReplyLine) {
            DropConnection("The server sent a reply line longer than 64 KiB");
            return false;
        }
        if (!m_control->IsOpen()) {
            return Fail("Not connected");
        }
        char buf[4096];
        size_t received = 0;
        // TransferTimeout bounds each recv; -1 keeps Abort out of control reads.
        const TWait waited = m_control->Receive(buf, sizeof buf, received, TransferTimeout, -1);
        if (waited == TWait::Timeout) {
            DropConnection("Read timed out");
            return false;
        }
        if (waited != TWait::Ready || received == 0) {
            DropConnection("Connection closed by server");
            return false;
        }
        m_input.append(buf, received);
    }
}

// Reads one reply: its code, the text of its first line and the trimmed inner lines of a
// multi-line reply. E.g. "211-Features:", " MLST type*;size*;", "211 End" give code 211, text
// "Features:" and one inner line "MLST type*;size*;". Returns 0 when the connection is lost or the
// reply is malformed.
int TFtpClient::ReadReply()
{
    m_replyCode = 0;
    m_replyText.clear();
    m_replyLines.clear();
    std::string line;
    if (!ReadLine(line)) {
        return 0;
    }
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0])) ||
        !std::isdigit(static_cast<unsigned char>(line[1])) || !std::isdigit(static_cast<unsigned char>(line[2]))) {
        DropConnection("Invalid reply from server: " + line);
        return 0;
    }
    const std::string code = line.substr(0, 3);
    // Offset 4 skips the code and its separator, whether blank or hyphen.
    m_replyText = line.size() > 4 ? line.substr(4) : std::string();
    if (line.size() > 3 && line[3] == '-') {
        // multi-line reply: ends with a line that starts with the same code and a blank
        size_t total = line.size() + 1;
        for (;;) {
            if (!ReadLine(line)) {
                return 0;
            }
            total += line.size() + 1;
            if (total > MaxReply) {
                DropConnection("The server sent a reply longer than 1 MiB");
                return 0;
            }
            // The closing line's own text is not kept; m_replyText stays the first line's text.
            if (line.size() >= 4 && line.compare(0, 3, code) == 0 && line[3] == ' ') {
                break;
            }
            m_replyLines.push_back(Trim(line));
        }
    }
    // The code was checked to be three digits, so stoi always succeeds here.
    m_replyCode = std::stoi(code);
    // 421 ends the session: the control connection is closed and the code is still returned to the
    // caller.
    if (m_replyCode == 421) {
        DropConnection("Service not available: " + m_replyText);
        m_replyCode = 421;
    } else if (m_replyCode >= 400) {
        // Only codes of 400 and above write m_error; success leaves whatever m_error held before.
        m_error = code + " " + m_replyText;
    }
    return m_replyCode;
}

// Sends one line and returns the reply code, or 0 when nothing was sent or no valid reply came.
int TFtpClient::Command(const std::string& command)
{
    m_replyCode = 0;
    if (!m_control->IsOpen()) {
        Fail("Not connected");
        return 0;
    }
    if (!SafeArgument(command)) {
        Fail("Invalid character in command");
        return 0;
    }
    const std::string line = command + "\r\n";
    // -1 keeps Abort out of command sends, as for control reads.
    const TWait sent = m_control->SendAll(line.data(), line.size(), TransferTimeout, -1);
    if (sent != TWait::Ready) {
        DropConnection(sent == TWait::Timeout ? "Write timed out" : "Connection closed by server");
        return 0;
    }
    return ReadReply();
}

bool TFtpClient::SendCmd(const std::string& command)
{
    const int code = Command(command);
    // Preliminary, completion and intermediate codes (1xx to 3xx) count as success; 0 and 4xx or
    // 5xx do not.
    return code > 0 && code < 400;
}

bool TFtpClient::OpenControl(const std::string& host, uint16_t port)
{
    // Feature lines and EPSV, EPRT and MDTM-set fallbacks are reset because the next server may
    // answer differently.
    m_control->Close();
    ClearInput();
    m_feat.clear();
    m_noEpsv = m_noEprt = m_noMdtmSet = false;
    if (!m_control->Connect(host, port, ConnectTimeout, m_abortFd, m_error)) {
        return false;
    }
    int code = ReadReply();
    // Preliminary 1xx replies are skipped until the greeting arrives.
    while (code >= 100 && code < 200) { // 120: ready in a while
        code = ReadReply();
    }
    if (code != 220) {
        // Code 0 means ReadReply failed and has already set m_error, which is kept.
        DropConnection(code ? "Server refused the connection: " + m_replyText : m_error);
        return false;
    }
    return true;
}

std::string TFtpClient::TargetHost() const
{
    // With Host "h" and Port 2121 this gives "h:2121"; port 21 gives the bare host.
    return Port == 21 ? Host : Host + ":" + std::to_string(Port);
}

bool TFtpClient::Login(const std::string& user, const std::string& password, const std::string& account)
{
    // USER may log on at once with 230; 331 asks for the password and 332 for the account; a 2xx
    // at the end of the chain is success.
    int code = Command("USER " + user);
    if (code == 331) {
        code = Command("PASS " + password);
    }
    if (code == 332) {
        code = Command("ACCT " + account);
    }
    if (code >= 200 && code < 300) {
        return true;
    }
    return Fail(code ? "Logon failed: " + std::to_string(code) + " " + m_replyText : m_error);
}

bool TFtpClient::LogOn()
{
    const std::string target = TargetHost();
    // Each proxy type builds the logon differently: e.g. UserAtHost with Username "user" and
    // target "h:2121" sends USER user@h:2121, while Site and Open log on to the proxy, name the
    // target with SITE or OPEN, then log on there.
    switch (Proxy.Type) {
    case TFtpProxyType::None:
        return Login(Username, Password, Account);
    case TFtpProxyType::UserAtHost:
        return Login(Username + "@" + target, Password, Account);
    case TFtpProxyType::Site:
        return Login(Proxy.Username, Proxy.Password, {}) && SendCmd("SITE " + target) &&
               Login(Username, Password, Account);
    case TFtpProxyType::Open:
        return (Proxy.Username.empty() || Login(Proxy.Username, Proxy.Password, {})) && SendCmd("OPEN " + target) &&
               Login(Username, Password, Account);
    case TFtpProxyType::UserProxyUserAtHost:
        return Login(Username + "@" + Proxy.Username + "@" + target, Password + "@" + Proxy.Password, Account);
    case TFtpProxyType::Transparent:
        return Login(Proxy.Username, Proxy.Password, {}) && Login(Username, Password, Account);
    case TFtpProxyType::UserAtHostAcct:
        return Login(Username + "@" + target + " " + Proxy.Username, Password, Proxy.Password);
    }
    return Fail("Unknown proxy type");
}

bool TFtpClient::Connect()
{
    // A pending abort from earlier is drained so it cannot stop this connect.
    ClearAbort();
    m_error.clear();
    const bool viaProxy = Proxy.Type != TFtpProxyType::None;
    if (!OpenControl(viaProxy ? Proxy.Host : Host, viaProxy ? Proxy.Port : Port)) {
        return false;
    }
    if (!LogOn()) {
        // Disconnect sends QUIT, whose reply may overwrite m_error, so the logon error is saved
        // and restored.
        const std::string error = m_error;
        Disconnect();
        m_error = error;
        return false;
    }
    m_feat.clear();
    // Only a 211 with inner lines fills the feature list; otherwise it stays empty and
    // SupportsExtension reports nothing.
    if (Command("FEAT") == 211) {
        m_feat = m_replyLines;
    }
    if (SupportsExtension("UTF8")) {
        SendCmd("OPTS UTF8 ON"); // some servers switch only when asked; others refuse: both are fine
    }
    // Binary type makes transfers byte for byte; failing to set it ends the session.
    if (!SendCmd("TYPE I")) {
        const std::string error = m_error;
        Disconnect();
        m_error = error;
        return false;
    }
    DoAfterLogin();
    return true;
}

void TFtpClient::DoAfterLogin()
{
    if (OnAfterLogin) {
        OnAfterLogin();
    }
}

void TFtpClient::Disconnect()
{
    if (m_control->IsOpen()) {
        const int saved = TransferTimeout;
        // The cap covers both the QUIT send and the wait for its reply, after which the caller's
        // time-out is restored.
        TransferTimeout = std::min(TransferTimeout, 2000); // a dead server must not hold up the end of a run
        Command("QUIT");
        TransferTimeout = saved;
    }
    // The socket is closed whether or not QUIT got a reply.
    m_control->Close();
    ClearInput();
}

bool TFtpClient::Connected()
{
    if (!m_control->IsOpen()) {
        return false;
    }
    // Anything readable while idle is either the end of the stream or a closing notice (421).
    while (m_control->Wait(POLLIN, 0, -1) == TWait::Ready) {
        char peek = 0;
        const ssize_t n = ::recv(m_control->Fd(), &peek, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            DropConnection("Connection closed by server");
            return false;
        }
        if (n < 0) {
            break;
        }
        // A 421 makes ReadReply close the connection; any other reply is consumed and the loop
        // looks again.
        ReadReply();
        if (!m_control->IsOpen()) {
            return false;
        }
    }
    return true;
}

bool TFtpClient::SupportsExtension(std::string_view name) const
{
    const std::string wanted = UpperAscii(name);
    // Compares the first word of each FEAT line, so "MLST type*;size*;" matches "mlst".
    return std::any_of(m_feat.begin(), m_feat.end(),
                       [&](const std::string& line) { return UpperAscii(line.substr(0, line.find(' '))) == wanted; });
}

// ---- simple commands ------------------------------------------------------------------------

bool TFtpClient::Noop()
{
    return SendCmd("NOOP");
}

// E.g. the text 257 "/a ""b""" is current gives /a "b"; a text without a closing quote gives
// false.
bool ExtractQuotedPath(const std::string& text, std::string& path)
{
    // "<path>" with every quote inside the path doubled
    const size_t open = text.find('"');
    if (open == std::string::npos) {
        return false;
    }
    path.clear();
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
                path += '"';
                ++i;
                continue;
            }
            return true;
        }
        path += text[i];
    }
    return false;
}

bool TFtpClient::PrintWorkingDir(std::string& dir)
{
    // Any code but 257 fails; an error reply from the server has already filled m_error.
    if (Command("PWD") != 257) {
        return Fail(m_error.empty() ? "PWD failed" : m_error);
    }
    return ExtractQuotedPath(m_replyText, dir) || Fail("Invalid PWD reply: " + m_replyText);
}

// Numeric address and port of the control connection's peer; false when not connected or the
// lookup fails.
bool TFtpClient::ControlPeer(std::string& address, uint16_t& port) const
{
    sockaddr_storage peer = {};
    socklen_t size = sizeof peer;
    if (!m_control || !m_control->IsOpen() ||
        getpeername(m_control->Fd(), reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
        return false;
    }
    char host[NI_MAXHOST];
    char service[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), size, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return false;
    }
    address = host;
    // One server reached over IPv4 or as an IPv4 address mapped into IPv6 is one server.
    if (address.starts_with("::ffff:") && address.find('.') != std::string::npos) {
        address.erase(0, 7);
    }
    // NI_NUMERICSERV makes the service plain digits, so stoi can read it.
    port = static_cast<uint16_t>(std::stoi(service));
    return true;
}

bool TFtpClient::CurrentFolderFact(const std::string& name, std::string& value)
{
    // MLST without a path: the current folder; its facts come on the reply's inner line.
    if (Command("MLST") != 250) {
        return false;
    }
    // Inner lines that SplitMlsxLine cannot split are skipped; fact names are compared exactly,
    // with case.
    for (const std::string& line : m_replyLines) {
        std::vector<TMlsxFact> facts;
        std::string path;
        if (!SplitMlsxLine(line, facts, path)) {
            continue;
        }
        const auto fact = std::find_if(facts.begin(), facts.end(), [&](const TMlsxFact& f) { return f.Name == name; });
        if (fact != facts.end()) {
            value = fact->Value;
            return true;
        }
    }
    return false;
}

bool TFtpClient::MlstFactOffered(const std::string& name, std::string& switchedOn) const
{
    // The MLST feature line lists facts split by ';', a trailing '*' marking those now on. E.g.
    // "MLST type*;size*;unique;" with name "unique" gives true and switchedOn "type;size;".
    const auto line = std::find_if(m_feat.begin(), m_feat.end(), [](const std::string& feature) {
        return UpperAscii(feature.substr(0, feature.find(' '))) == "MLST";
    });
    if (line == m_feat.end() || line->find(' ') == std::string::npos) {
        return false;
    }
    bool offered = false;
    switchedOn.clear();
    std::istringstream facts(line->substr(line->find(' ') + 1));
    for (std::string fact; std::getline(facts, fact, ';');) {
        const bool on = !fact.empty() && fact.back() == '*';
        const std::string plain = on ? fact.substr(0, fact.size() - 1) : fact;
        offered = offered || UpperAscii(plain) == UpperAscii(name);
        if (on) {
            switchedOn += plain + ";";
        }
    }
    return offered;
}

bool TFtpClient::CurrentFolderUnique(std::string& unique)
{
    if (!SupportsExtension("MLST")) {
        return false;
    }
    bool found = CurrentFolderFact("unique", unique);
    std::string switchedOn;
    // If the fact is offered but not reported, OPTS MLST turns it on while keeping the facts
    // already on, e.g. "OPTS MLST type;size;unique;", and the folder is asked again.
    if (!found && MlstFactOffered("unique", switchedOn) && SendCmd("OPTS MLST " + switchedOn + "unique;")) {
        found = CurrentFolderFact("unique", unique);
    }
    // Only a word of the server's own, never anything a reply line could smuggle in.
    return found && !unique.empty() && unique.size() < 256 &&
           std::all_of(unique.begin(), unique.end(), [](unsigned char c) { return c > ' ' && c < 0x7F && c != ';'; });
}

bool TFtpClient::ChangeDir(const std::string& dir)
{
    // Names pass straight into the commands; Command refuses any that hold CR or LF.
    return SendCmd("CWD " + dir);
}

bool TFtpClient::ChangeDirUp()
{
    return SendCmd("CDUP");
}

bool TFtpClient::MakeDir(const std::string& dir)
{
    return SendCmd("MKD " + dir);
}

bool TFtpClient::RemoveDir(const std::string& dir)
{
    return SendCmd("RMD " + dir);
}

bool TFtpClient::DeleteFile(const std::string& name)
{
    return SendCmd("DELE " + name);
}

bool TFtpClient::CanSetModTime() const
{
    // MFMT always counts; MDTM with a time counts only until the server has refused it once.
    return SupportsExtension("MFMT") || (SupportsExtension("MDTM") && !m_noMdtmSet);
}

bool TFtpClient::SetModTime(const std::string& name, int64_t unixTime)
{
    const std::string stamp = FormatFtpTimeValue(unixTime);
    if (SupportsExtension("MFMT")) {
        return SendCmd("MFMT " + stamp + " " + name);
    }
    if (m_noMdtmSet) {
        return Fail("The server cannot set file times");
    }
    // Many servers only read times with MDTM; the first refusal settles it for the session.
    const int code = Command("MDTM " + stamp + " " + name);
    // Only a 5xx sets the flag; a 4xx leaves it, so a later call tries MDTM again.
    if (code >= 500) {
        m_noMdtmSet = true;
    }
    return code > 0 && code < 400;
}

// ---- data connections -----------------------------------------------------------------------

bool ParseEpsvPort(const std::string& text, uint16_t& port)
{
    // Reads the text after "(": three delimiter characters, the port, one more character, e.g.
    // "Entering Extended Passive Mode (|||6446|)" gives 6446; 0 and values above 65535 fail.
    const size_t open = text.find('(');
    unsigned value = 0;
    char d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    if (open == std::string::npos ||
        std::sscanf(text.c_str() + open + 1, "%c%c%c%u%c", &d1, &d2, &d3, &value, &d4) != 5 || value == 0 ||
        value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

bool ParsePasvPort(const std::string& text, uint16_t& port)
{
    // Only the port is taken: the data connection goes to the server we logged on to,
    // never to an address the reply names (a server behind NAT, or one that would
    // send our data elsewhere).
    const size_t start = text.find_first_of("0123456789", 3);
    unsigned h[4] = {}, p[2] = {};
    if (start == std::string::npos ||
        std::sscanf(text.c_str() + start, "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) != 6) {
        return false;
    }
    // E.g. "Entering Passive Mode (192,0,2,1,19,137)" gives 19 * 256 + 137 = 5001; either port
    // byte above 255, or port 0, fails.
    if (p[0] > 255 || p[1] > 255 || p[0] * 256 + p[1] == 0) {
        return false;
    }
    port = static_cast<uint16_t>(p[0] * 256 + p[1]);
    return true;
}

bool TFtpClient::OpenPassive(TDataLink& link)
{
    // The data connection goes to the control peer's address; only the port comes from the reply.
    sockaddr_storage address{};
    if (!m_control->PeerAddress(address)) {
        return Fail("No peer address");
    }
    // EPSV is tried until the server refuses it once; any answer but 229 switches the rest of the
    // session to PASV.
    int code = m_noEpsv ? 0 : Command("EPSV");
    uint16_t port = 0;
    if (code == 229) {
        if (!ParseEpsvPort(m_replyText, port)) {
            return Fail("Invalid EPSV reply: " + m_replyText);
        }
    } else {
        // If EPSV lost the connection, m_error already tells why and PASV is not tried.
        if (!m_control->IsOpen()) {
            return false;
        }
        m_noEpsv = true;
        if (Command("PASV") != 227) {
            return Fail(m_error.empty() ? "PASV failed" : m_error);
        }
        if (!ParsePasvPort(m_replyText, port)) {
            return Fail("Invalid PASV reply: " + m_replyText);
        }
    }
    SetAddressPort(address, port);
    const socklen_t length = address.ss_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    // ConnectTimeout bounds the connect, and the abort eventfd can end it.
    return link.Socket.ConnectTo(reinterpret_cast<sockaddr*>(&address), length, ConnectTimeout, m_abortFd, m_error);
}

bool TFtpClient::OpenActive(TDataLink& link)
{
    sockaddr_storage local{};
    // The listener binds to the address the control connection leaves from, so the server is told
    // an address it can reach on that route.
    if (!m_control->LocalAddress(local) || !link.Listener.Listen(local, m_error) ||
        !link.Listener.LocalAddress(local)) {
        return Fail(m_error.empty() ? "No local address" : m_error);
    }
    const std::string address = AddressText(local);
    const uint16_t port = AddressPort(local);
    if (!m_noEprt) {
        const int family = local.ss_family == AF_INET ? 1 : 2;
        const int code = Command("EPRT |" + std::to_string(family) + "|" + address + "|" + std::to_string(port) + "|");
        if (code >= 200 && code < 300) {
            return true;
        }
        // PORT carries only IPv4, so after a refused EPRT an IPv6 session stops here with the
        // server's error.
        if (!m_control->IsOpen() || local.ss_family != AF_INET) {
            return Fail(m_error);
        }
        m_noEprt = true;
    }
    std::string numbers = address;
    std::replace(numbers.begin(), numbers.end(), '.', ',');
    numbers += "," + std::to_string(port / 256) + "," + std::to_string(port % 256);
    return SendCmd("PORT " + numbers) || Fail(m_error.empty() ? "PORT failed" : m_error);
}

bool TFtpClient::OpenDataLink(TDataLink& link)
{
    return Passive ? OpenPassive(link) : OpenActive(link);
}

// One buffer for the whole session: thousands of small files must not pay for a fresh one.
std::vector<char>& TFtpClient::TransferBuffer()
{
    // Allocated on first use and kept until the client is destroyed.
    if (m_buffer.empty()) {
        m_buffer.resize(TransferChunk);
    }
    return m_buffer;
}

// The source returns bytes read, 0 at the end and a negative value on error; each chunk is sent
// whole before the next read, and OnWork gets the running total.
bool TFtpClient::PumpUpload(TSocket& data, const TFtpSource& source)
{
    std::vector<char>& buffer = TransferBuffer();
    int64_t total = 0;
    for (;;) {
        // The flag catches an abort between chunks even when the eventfd could not be created.
        if (AbortPending()) {
            return Fail("Transfer aborted");
        }
        const int64_t got = source(buffer.data(), buffer.size());
        if (got < 0) {
            return Fail("Read error in the local file");
        }
        if (got == 0) {
            return true;
        }
        const TWait sent = data.SendAll(buffer.data(), static_cast<size_t>(got), TransferTimeout, m_abortFd);
        if (sent != TWait::Ready) {
            return Fail(sent == TWait::Aborted   ? "Transfer aborted"
                        : sent == TWait::Timeout ? "Transfer timed out"
                                                 : "Data connection closed");
        }
        total += got;
        if (OnWork) {
            OnWork(TFtpWorkMode::Write, total);
        }
    }
}

bool TFtpClient::PumpDownload(TSocket& data, const TFtpSink& sink, int64_t maxBytes, bool& cut)
{
    std::vector<char>& buffer = TransferBuffer();
    int64_t total = 0;
    for (;;) {
        // A negative maxBytes means no limit; reaching the limit sets cut and stops without
        // reading to the end of the stream.
        if (maxBytes >= 0 && total >= maxBytes) {
            cut = true;
            return true;
        }
        // Never asks for more than remains, so total never passes maxBytes: with 300 KiB wanted
        // the second recv asks for at most 44 KiB.
        const size_t wanted =
            maxBytes >= 0
                ? static_cast<size_t>(std::min<int64_t>(maxBytes - total, static_cast<int64_t>(buffer.size())))
                : buffer.size();
        size_t received = 0;
        const TWait waited = data.Receive(buffer.data(), wanted, received, TransferTimeout, m_abortFd);
        if (waited != TWait::Ready) {
            return Fail(waited == TWait::Aborted   ? "Transfer aborted"
                        : waited == TWait::Timeout ? "Transfer timed out"
                                                   : "Data connection failed");
        }
        if (received == 0) {
            return true;
        }
        // A false return from the sink fails the transfer; List uses this to stop oversized
        // listings.
        if (!sink(buffer.data(), received)) {
            return Fail("Write error in the local file");
        }
        total += static_cast<int64_t>(received);
        if (OnWork) {
            OnWork(TFtpWorkMode::Read, total);
        }
    }
}

// After an abort the server still answers the transfer; then ABOR settles the session.
bool TFtpClient::FinishAbortedTransfer()
{
    // The transfer's error is saved because the reply read and ABOR may overwrite m_error; the
    // function always returns false so Transfer can return its result.
    const std::string error = m_error;
    // Consumes the server's answer to the transfer command before ABOR, keeping replies in step
    // with commands.
    ReadReply();
    if (m_control->IsOpen()) {
        Command("ABOR");
    }
    ClearAbort();
    m_error = error;
    return false;
}

bool TFtpClient::Transfer(const std::string& command, TFtpWorkMode mode, const TFtpSource& source, const TFtpSink& sink,
                          int64_t maxBytes)
{
    if (!m_control->IsOpen()) {
        return Fail("Not connected");
    }
    // An abort raised before the transfer began is drained and reported, without touching the
    // server.
    if (AbortPending()) {
        ClearAbort();
        return Fail("Transfer aborted");
    }
    // The data link is prepared before the command, since passive mode connects first and active
    // mode must announce its port.
    TDataLink link;
    if (!OpenDataLink(link)) {
        return false;
    }
    const int code = Command(command);
    // A 2xx straight away means the server finished without moving data.
    if (code >= 200 && code < 300) {
        return true; // some servers answer an empty transfer at once
    }
    if (code < 100 || code >= 200) {
        return Fail(m_error.empty() ? command + " failed" : m_error);
    }
    // In active mode the server connects only after the command, so the accept happens here and
    // the listener closes at once.
    if (!Passive) {
        const TWait accepted = link.Listener.Accept(link.Socket, TransferTimeout, m_abortFd);
        link.Listener.Close();
        if (accepted != TWait::Ready) {
            m_error = accepted == TWait::Aborted ? "Transfer aborted" : "The server did not open the data connection";
            return FinishAbortedTransfer();
        }
    }
    bool cut = false;
    const bool pumped =
        mode == TFtpWorkMode::Write ? PumpUpload(link.Socket, source) : PumpDownload(link.Socket, sink, maxBytes, cut);
    // Closing before the final reply matters for uploads: the server sees end of file only when
    // the data socket closes.
    link.Socket.Close();
    if (!pumped) {
        return FinishAbortedTransfer();
    }
    // Read even for a cut download, so the transfer's single final reply never lingers in m_input.
    const int final = ReadReply();
    if (cut) {
        // All that was wanted came. Closing the data connection ended the transfer; its one
        // reply (226, or 426/451 for the rest it could not send) is consumed above, so the
        // session is in step again. Only a lost control connection makes it a failure.
        if (final == 0) {
            return false;
        }
        m_error.clear();
        return true;
    }
    // Only a 2xx final reply is success; a 4xx or 5xx has set m_error, otherwise the command name
    // describes the failure.
    return (final >= 200 && final < 300) || Fail(m_error.empty() ? command + " failed" : m_error);
}

bool TFtpClient::Store(const TFtpSource& source, const std::string& name, bool append)
{
    // append chooses APPE, which adds to an existing remote file instead of replacing it.
    return Transfer((append ? "APPE " : "STOR ") + name, TFtpWorkMode::Write, source, {}, -1);
}

bool TFtpClient::Retrieve(const std::string& name, const TFtpSink& sink, int64_t maxBytes)
{
    // A negative maxBytes fetches the whole file; otherwise the download stops after maxBytes
    // bytes and still counts as success.
    return Transfer("RETR " + name, TFtpWorkMode::Read, {}, sink, maxBytes);
}

bool TFtpClient::List(std::vector<TFtpListItem>& items)
{
    items.clear();
    // MLSD is used only when UseMLIS is set and FEAT offers MLST; otherwise LIST, and the flag
    // tells ParseListing which format to read.
    const bool machine = UseMLIS && SupportsExtension("MLST");
    std::string text;
    size_t lines = 0;
    bool tooLarge = false;
    // Counts newlines and bytes as they come; once either limit is passed nothing more is appended
    // and false makes the download fail.
    const auto collect = [&](const char* buf, size_t size) {
        lines += static_cast<size_t>(std::count(buf, buf + size, '\n'));
        tooLarge = text.size() + size > MaxListingBytes || lines > MaxListingEntries;
        text.append(buf, tooLarge ? 0 : size);
        return !tooLarge;
    };
    // Listings are no file transfer: they report no work.
    auto work = std::move(OnWork);
    OnWork = nullptr;
    const bool listed = Transfer(machine ? "MLSD" : "LIST", TFtpWorkMode::Read, {}, collect, -1);
    OnWork = std::move(work);
    // Checked before the transfer result because a stopped listing also fails the transfer with a
    // sink error, which this message replaces.
    if (tooLarge) {
        return Fail("The server sent a listing of more than 64 MiB or 500000 entries");
    }
    if (!listed) {
        return false;
    }
    // The current time goes to ParseListing with the text.
    items = ParseListing(text, machine, static_cast<int64_t>(std::time(nullptr)));
    return true;
}
