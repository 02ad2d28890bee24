/*
 * Checks the FTP client in two ways. The listing parsers and time helpers run against fixed
 * tables, and each row is compared field by field. Sessions run against a real FTP server that the
 * fixture starts fresh for every test, with the login filled in by `Configure`. These cover a
 * wrong password, files, folders and times in both data modes, the fallback to LIST, the server's
 * own name of a folder, reconnecting after the server went away, and logons through a proxy helper
 * for every proxy method.
 */
#include "platform/FtpClient.h"

#include "peers/FtpPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// ---- listing parsers ------------------------------------------------------------------------

struct TListCase
{
    // The raw listing line handed to the parser.
    const char* Line;
    // The expected parser result. When it is false, `ExpectItem` checks nothing else.
    bool Parsed;
    const char* Name;
    bool IsDir;
    // -1 where the line carries no size: an MLSD line without a size fact, or a DOS `<DIR>` line.
    int64_t Size;
    const char* Time; // "YYYYMMDDHHMMSS" or "" when none
};

// Turns a stamp into seconds with the parser under test, so expected times follow the same
// conversion. A stamp that fails to parse records a failure and gives 0.
int64_t Unix(const char* stamp)
{
    int64_t value = 0;
    EXPECT_TRUE(ParseFtpTimeValue(stamp, value)) << stamp;
    return value;
}

// An `ASSERT` inside a void helper returns only from the helper, so a wrong parse result ends this
// case and the loop goes on with the next one.
void ExpectItem(const TListCase& c, bool parsed, const TFtpListItem& item)
{
    ASSERT_EQ(c.Parsed, parsed) << c.Line;
    if (!parsed) {
        return;
    }
    EXPECT_EQ(c.Name, item.Name) << c.Line;
    EXPECT_EQ(c.IsDir, item.IsDir) << c.Line;
    EXPECT_EQ(c.Size, item.Size) << c.Line;
    // An empty expected time means `HasTime` must be false, and `ModifiedUnix` is then left
    // unchecked.
    EXPECT_EQ(*c.Time != 0, item.HasTime) << c.Line;
    if (*c.Time) {
        EXPECT_EQ(Unix(c.Time), item.ModifiedUnix) << c.Line;
    }
}

TEST(FtpListing, MachineListingLines)
{
    // Fact names and values are matched in any case. A fractional `.123` on the time is dropped.
    // The name is everything after the first "; ", so spaces and semicolons stay in it. Entries of
    // type cdir and pdir, and entries without any type, are rejected. A bad modify value still
    // gives an item, but one without a time.
    const TListCase cases[] = {
        {"type=file;size=1234;modify=20240229235959; report 2024.txt", true, "report 2024.txt", false, 1234,
         "20240229235959"},
        {"Type=DIR;Modify=20200101000000.123; sub;dir", true, "sub;dir", true, -1, "20200101000000"},
        {"type=cdir;modify=20200101000000; .", false, "", false, 0, ""},
        {"type=pdir; ..", false, "", false, 0, ""},
        {"size=12; nameless-type", false, "", false, 0, ""},
        {"type=file;modify=garbage; x", true, "x", false, -1, ""},
    };
    for (const TListCase& c : cases) {
        TFtpListItem item;
        ExpectItem(c, ParseMlsdLine(c.Line, item), item);
    }
}

TEST(FtpListing, UnixAndDosListLines)
{
    // A fixed "today" of 2024-01-15 12:00 settles the year of year-less Unix lines. "Jan 10 08:30"
    // lies before it and stays in 2024, while "Dec 24 18:00" would lie after it and falls back to
    // 2023.
    const int64_t now = Unix("20240115120000");
    // The Unix forms: a line without a group column, and a link whose name is cut before " -> ".
    // The ".." entry and the "total" line are rejected. The DOS forms: a two-digit year 20 read as
    // 2020, 02:30PM read as 14:30, 12:05AM read as 00:05, and a 24-hour time without AM or PM. A
    // Unix folder keeps its size 0, while a DOS `<DIR>` line gets -1.
    const TListCase cases[] = {
        {"-rw-r--r--   1 anna  users   4096 Mar  3  2021 old file.txt", true, "old file.txt", false, 4096,
         "20210303000000"},
        {"drwxr-xr-x   2 anna  users      0 Jan 10 08:30 Docs", true, "Docs", true, 0, "20240110083000"},
        // no year and a date after today: last year
        {"-rw-r--r--   1 anna  users     17 Dec 24 18:00 gift", true, "gift", false, 17, "20231224180000"},
        {"-rw-r--r--   1 ftp      42 Jan  2 09:15 nogroup", true, "nogroup", false, 42, "20240102091500"},
        {"lrwxrwxrwx   1 anna  users      7 Jan  2  2020 link -> target", true, "link", false, 7, "20200102000000"},
        {"drwxr-xr-x   2 anna  users   4096 Jan  2  2020 ..", false, "", false, 0, ""},
        {"total 48", false, "", false, 0, ""},
        {"01-31-20  02:30PM       <DIR>          Pics 2020", true, "Pics 2020", true, -1, "20200131143000"},
        {"12-01-1999  12:05AM            123456 setup.exe", true, "setup.exe", false, 123456, "19991201000500"},
        {"07-04-2023  17:45                 9 a.txt", true, "a.txt", false, 9, "20230704174500"},
        {"", false, "", false, 0, ""},
    };
    for (const TListCase& c : cases) {
        TFtpListItem item;
        ExpectItem(c, ParseListLine(c.Line, now, item), item);
    }
}

TEST(FtpListing, TimeValuesRoundTrip)
{
    // The epoch, then 2038-01-19 03:14:08, one second past the largest signed 32-bit time, then
    // the end of 2099. Each must format back to the very same 14 digits.
    for (const char* stamp : {"19700101000000", "20380119031408", "20991231235959"}) {
        EXPECT_EQ(stamp, FormatFtpTimeValue(Unix(stamp)));
    }
    int64_t value = 0;
    // A stamp of 13 digits fails, and so does month 13.
    EXPECT_FALSE(ParseFtpTimeValue("2024013112000", value));
    EXPECT_FALSE(ParseFtpTimeValue("20241331120000", value));
}

// ---- sessions against a real server ---------------------------------------------------------

std::string RandomBytes(size_t size, unsigned seed)
{
    // The fixed seed gives the same bytes on every run. Each byte is the low 8 bits of one
    // generator output.
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (char& c : data) {
        c = static_cast<char>(gen());
    }
    return data;
}

class FtpClientTest : public ::testing::Test
{
protected:
    // Every test starts with its own freshly started server. A failed start stops the test before
    // its body runs.
    void SetUp() override { ASSERT_TRUE(Peer.Start()); }

    void Configure(TFtpClient& client) const
    {
        Peer.FillLogin(client);
        client.TransferTimeout = 10000;
    }

    TFtpPeer Peer;
};

TEST_F(FtpClientTest, WrongPasswordFailsToConnect)
{
    TFtpClient client;
    Configure(client);
    // Set after `Configure`, so it replaces the right password. The server's 530 reply must show
    // up in `LastError`.
    client.Password = "wrong";
    EXPECT_FALSE(client.Connect());
    EXPECT_FALSE(client.Connected());
    EXPECT_NE(std::string::npos, client.LastError().find("530"));
}

TEST_F(FtpClientTest, FoldersFilesAndTimesInBothDataModes)
{
    // The same session runs twice, passive and then active. Each mode uses its own folder name, so
    // leftovers of one run cannot satisfy the other.
    for (const bool passive : {true, false}) {
        SCOPED_TRACE(passive ? "passive" : "active");
        TFtpClient client;
        Configure(client);
        client.Passive = passive;
        ASSERT_TRUE(client.Connect()) << client.LastError();
        EXPECT_TRUE(client.SupportsExtension("utf8"));
        EXPECT_TRUE(client.SupportsExtension("MFMT"));
        const std::string dir = passive ? "pass dir" : "act dir";
        ASSERT_TRUE(client.MakeDir(dir));
        // 257 is the reply that reports a folder made.
        EXPECT_EQ(257, client.LastReplyCode());
        ASSERT_TRUE(client.ChangeDir(dir));
        std::string pwd;
        ASSERT_TRUE(client.PrintWorkingDir(pwd));
        EXPECT_EQ("/" + dir, pwd);

        // 3 MiB and 17 bytes, so the upload ends in a part block.
        const std::string data = RandomBytes(3 * 1024 * 1024 + 17, 7);
        int64_t lastWork = 0;
        // `OnWork` reports a running byte count. Its last report must equal the whole size,
        // 3145745 bytes.
        client.OnWork = [&](TFtpWorkMode mode, int64_t bytes) {
            EXPECT_EQ(TFtpWorkMode::Write, mode);
            lastWork = bytes;
        };
        ASSERT_TRUE(client.Store(SourceOf(data), "big.bin", false)) << client.LastError();
        EXPECT_EQ(static_cast<int64_t>(data.size()), lastWork);
        client.OnWork = nullptr;
        const std::string tail = "-appended";
        // With append set, the server file becomes the data followed by the tail. This is read
        // back straight from the server's disk.
        ASSERT_TRUE(client.Store(SourceOf(tail), "big.bin", true));
        EXPECT_EQ(data + tail, Peer.ReadFile(dir + "/big.bin"));

        std::string back;
        // The sink returns true to keep receiving.
        ASSERT_TRUE(client.Retrieve("big.bin", [&](const char* buf, size_t size) {
            back.append(buf, size);
            return true;
        }));
        EXPECT_EQ(data + tail, back);

        const int64_t stamp = Unix("20200506070809");
        // The time set here must come back unchanged through the listing, along with the appended
        // size.
        ASSERT_TRUE(client.SetModTime("big.bin", stamp));
        std::vector<TFtpListItem> items;
        ASSERT_TRUE(client.List(items));
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ("big.bin", items[0].Name);
        EXPECT_EQ(stamp, items[0].ModifiedUnix);
        EXPECT_EQ(static_cast<int64_t>(data.size() + tail.size()), items[0].Size);

        EXPECT_TRUE(client.DeleteFile("big.bin"));
        // A second delete of the same file fails with 550.
        EXPECT_FALSE(client.DeleteFile("big.bin"));
        EXPECT_EQ(550, client.LastReplyCode());
        // The folder is left first, so it can then be removed.
        EXPECT_TRUE(client.ChangeDirUp());
        EXPECT_TRUE(client.RemoveDir(dir));
        EXPECT_TRUE(client.Noop());
        client.Disconnect();
        EXPECT_FALSE(client.Connected());
    }
}

TEST_F(FtpClientTest, ListsWithListWhenMachineListingIsMissing)
{
    // The server is restarted with MLSD, MLST and FEAT switched off. The client then has no
    // feature lines, and `List` must parse LIST output instead.
    Peer.Stop();
    ASSERT_TRUE(Peer.Start({"--disable", "MLSD,MLST,FEAT"}));
    Peer.WriteFile("a.txt", "abc");
    Peer.WriteFile("sub/b.txt", "b");
    TFtpClient client;
    Configure(client);
    ASSERT_TRUE(client.Connect()) << client.LastError();
    EXPECT_TRUE(client.FeatLines().empty());
    std::vector<TFtpListItem> items;
    ASSERT_TRUE(client.List(items)) << client.LastError();
    // Sorted by name, so the order the server lists in does not matter.
    std::sort(items.begin(), items.end(), [](auto& a, auto& b) { return a.Name < b.Name; });
    ASSERT_EQ(2u, items.size());
    EXPECT_EQ("a.txt", items[0].Name);
    EXPECT_FALSE(items[0].IsDir);
    EXPECT_EQ(3, items[0].Size);
    EXPECT_EQ("sub", items[1].Name);
    EXPECT_TRUE(items[1].IsDir);
}

// The server names a folder itself (MLST "unique"), the same by every address and path, a
// link on the server included; where it has the fact switched off until asked, the client
// asks. A server that offers no such fact, or no MLST at all, gives none.
TEST_F(FtpClientTest, TheServersOwnNameOfAFolder)
{
    // Stopped here because each round below starts the server with its own options. The real
    // folder and a link to it are made in its root first.
    Peer.Stop();
    std::filesystem::create_directories(Peer.Root() / "backup");
    std::filesystem::create_directory_symlink("backup", Peer.Root() / "alias");
    // Connects through the given address, changes to the folder and asks for its unique fact. A
    // failure at any step gives false.
    const auto uniqueOf = [this](const char* host, const char* folder, std::string& unique) {
        TFtpClient client;
        Configure(client);
        client.Host = host;
        return client.Connect() && client.ChangeDir(folder) && client.CurrentFolderUnique(unique);
    };
    // In the first round the server sends "unique" unasked. In the second the fact is off until
    // the client asks for it.
    for (const char* switchedOn : {"type,perm,size,modify,unique", "type,size,modify"}) {
        SCOPED_TRACE(switchedOn);
        // The server listens on two loopback addresses, so the same folder is reached by a second
        // address as well as a second path.
        ASSERT_TRUE(Peer.Start({"--listen", "127.0.0.1,127.0.0.2", "--facts-on", switchedOn}));
        std::string direct;
        std::string linked;
        std::string root;
        ASSERT_TRUE(uniqueOf("127.0.0.1", "backup", direct));
        ASSERT_TRUE(uniqueOf("127.0.0.2", "/alias", linked));
        ASSERT_TRUE(uniqueOf("127.0.0.1", "/", root));
        EXPECT_FALSE(direct.empty());
        EXPECT_EQ(direct, linked);
        EXPECT_NE(direct, root);
        Peer.Stop();
    }
    // One server offers no unique fact at all; the other has no MLST or MLSD. `server.back()`
    // names the failing variant.
    for (const std::vector<std::string>& server :
         {std::vector<std::string>{"--facts", "type,size,modify"}, {"--disable", "MLSD,MLST"}}) {
        ASSERT_TRUE(Peer.Start(server));
        std::string unique;
        EXPECT_FALSE(uniqueOf("127.0.0.1", "backup", unique)) << server.back();
        Peer.Stop();
    }
}

TEST_F(FtpClientTest, NoticesAServerThatWentAwayAndReconnects)
{
    TFtpClient client;
    Configure(client);
    ASSERT_TRUE(client.Connect());
    EXPECT_TRUE(client.Connected());
    // The port is kept, so the restarted server listens where the client will connect again.
    const uint16_t port = Peer.Port();
    Peer.Stop();
    // `Connected` must notice the stop without a command having been sent first.
    EXPECT_FALSE(client.Connected());
    EXPECT_FALSE(client.Store(SourceOf("lost"), "lost.txt", false));
    ASSERT_TRUE(Peer.Start({}, port));
    ASSERT_TRUE(client.Connect()) << client.LastError();
    EXPECT_TRUE(client.Store(SourceOf("back"), "back.txt", false));
    EXPECT_EQ("back", Peer.ReadFile("back.txt"));
}

// ---- proxy logons ---------------------------------------------------------------------------

class FtpProxyTest : public FtpClientTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(FtpProxyTest, LogsOnThroughTheProxy)
{
    // The method number runs from 1 to 6, since `Range(1, 7)` excludes its end.
    const int type = GetParam();
    TPeerProcess proxy;
    // The helper sits between client and server. It knows the upstream port, the server login and
    // the proxy login "fw"/"fwpass".
    ASSERT_TRUE(proxy.Start("ftp_proxy.py", {"--type", std::to_string(type), "--upstream-port",
                                             std::to_string(Peer.Port()), "--user", TFtpPeer::User, "--password",
                                             TFtpPeer::Password, "--proxy-user", "fw", "--proxy-password", "fwpass"}));
    Peer.WriteFile("seen.txt", "through the proxy");
    for (const bool rightPassword : {false, true}) {
        TFtpClient client;
        Configure(client);
        // The proxy method is the parameter cast to `TFtpProxyType`. The proxy password is wrong
        // in the first round only.
        client.Proxy = {static_cast<TFtpProxyType>(type), "127.0.0.1", proxy.Port(), "fw",
                        rightPassword ? "fwpass" : "nope"};
        if (!rightPassword) {
            if (type != 1) { // that method sends no proxy password
                EXPECT_FALSE(client.Connect());
            }
            continue;
        }
        ASSERT_TRUE(client.Connect()) << client.LastError();
        std::vector<TFtpListItem> items;
        ASSERT_TRUE(client.List(items)) << client.LastError();
        ASSERT_EQ(1u, items.size());
        EXPECT_EQ("seen.txt", items[0].Name);
    }
}

INSTANTIATE_TEST_SUITE_P(AllMethods, FtpProxyTest, ::testing::Range(1, 7));

} // namespace
