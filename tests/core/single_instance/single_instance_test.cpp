/*
 * Tests the single-instance claim from its record format up to two real processes. The record
 * tests pin the JSON of the endpoint file and the hand-over message. The claim tests then make a
 * first instance, either a real one that serves into a Received or a HeldLock paired with a
 * FakeInstance, and claim the same folder again to see whether the paths are forwarded or refused.
 * Raw loopback clients check what the listener does with bad, slow, late or too many connections.
 * Handlers run on other threads, so tests wait on Received before they look at its lists.
 */
#include "core/single_instance/single_instance.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <initializer_list>
#include <thread>

#include "core/single_instance/records.h"
#include "tests/core/single_instance/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;
namespace si = kavrin_core::single_instance;
using namespace std::chrono_literals;

using kavrin_test::read_file;
using kavrin_test::TempDir;
using kavrin_test::write_file;

// Collects what the listener thread hands over.
struct Received {
    // Guards lists, which the handler fills from another thread while the test thread waits or
    // counts.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<si::Paths> lists;

    // The returned callable keeps a pointer to this object, so the Received must stay in place and
    // outlive the calls made through it.
    si::Instance::Handler handler() {
        return [this](si::Paths paths) {
            std::lock_guard lock(mutex);
            lists.push_back(std::move(paths));
            cv.notify_all();
        };
    }
    // Waits until at least n lists have arrived in total, counting those already there, so a
    // hand-over that came before the call is not missed. The ten seconds are spent only when a
    // list never comes; the result is then false.
    bool wait_for(size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return lists.size() >= n; });
    }
    size_t count() {
        std::lock_guard lock(mutex);
        return lists.size();
    }
};

// Claims a folder that nobody holds, with a zero time-out since there is no other instance to
// reach. It uses EXPECT because ASSERT returns without a value, which does not compile in a
// function that returns an Instance.
si::Instance claim_primary(const fs::path& dir) {
    auto claimed = si::SingleInstance::claim(dir, {}, 0ms);
    EXPECT_TRUE(claimed.has_value()) << claimed.error().display();
    EXPECT_TRUE(claimed->is_primary());
    // Moves the instance out of the outcome, so the caller owns the listener and the token. If the
    // claim was forwarded instead, std::get throws and the test ends here.
    return std::move(std::get<si::SingleInstance::Primary>(claimed->outcome).instance);
}

// Holds instance.lock the way a running instance does (flock locks belong to
// the open file, so this conflicts with a claim in the same process too).
struct HeldLock {
    si::Fd fd;
    // O_CREAT lets a test take the lock in a fresh folder before any claim has made the file; the
    // folder itself must exist.
    explicit HeldLock(const fs::path& dir) : fd(::open((dir / "instance.lock").c_str(), O_WRONLY | O_CREAT, 0600)) {
        // LOCK_NB turns a lock that is already taken into a failed check instead of a test that
        // hangs.
        EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0);
    }
};

// A listener that answers every connection with a fixed reply and counts them.
struct FakeInstance {
    si::Fd listener;
    uint16_t port = 0;
    std::atomic<int> connections{0};
    // Started in the constructor body, after listener and port are set, because the loop uses this
    // object from its first accept.
    std::thread thread;

    explicit FakeInstance(std::string reply) : listener(std::move(*si::listen_loopback())) {
        port = *si::local_port(listener);
        thread = std::thread([this, reply] {
            for (;;) {
                si::Fd c(::accept(listener.get(), nullptr, nullptr));
                if (!c) return;
                // Counted before the read, so a connection is included even if its message or the
                // reply then fails.
                ++connections;
                (void)si::read_up_to(c, si::MAX_MESSAGE);
                (void)si::write_all(c, reply);
            }
        });
    }
    // Shutting the listener down makes the blocked accept fail, which ends the loop; without it
    // the join would wait forever. The descriptor is closed only after the join, when the members
    // go away, so the thread never accepts on a closed one.
    ~FakeInstance() {
        ::shutdown(listener.get(), SHUT_RDWR);
        thread.join();
    }
};

TEST(SingleInstanceRecords, ParseRules) {
    // An empty want means the record must be refused as a whole. Port 65535 is the largest that
    // fits, so 65536 is refused rather than wrapped to 0, and a repeated key is refused rather
    // than letting the last one win.
    struct Case { const char* name; const char* json; std::optional<si::Endpoint> want; };
    for (const Case& c : std::initializer_list<Case>{
             {"compact", R"({"port":4242,"token":"abc"})", si::Endpoint{4242, "abc"}},
             {"any order, blanks, unknown key", " {\"token\":\"t\", \"extra\":[1], \"port\":1}\n", si::Endpoint{1, "t"}},
             {"missing key", R"({"port":1})", std::nullopt},
             {"repeated key", R"({"port":1,"token":"a","port":2})", std::nullopt},
             {"port as text", R"({"port":"1","token":"a"})", std::nullopt},
             {"port too large", R"({"port":65536,"token":"a"})", std::nullopt},
             {"negative port", R"({"port":-1,"token":"a"})", std::nullopt},
             {"trailing data", R"({"port":1,"token":"a"}x)", std::nullopt},
             {"not an object", R"([1])", std::nullopt},
             {"empty", "", std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(si::parse_endpoint(c.json), c.want);
    }
    EXPECT_FALSE(si::parse_message(R"({"token":"a","paths":["x",1]})"));
    EXPECT_FALSE(si::parse_message(R"({"token":"a","paths":"x"})"));
    std::string why;
    // The raw string keeps the backslash, so the parser sees the JSON escape and the NUL appears
    // only after decoding. The check therefore has to look at the decoded path, not at the message
    // text.
    EXPECT_FALSE(si::parse_message(R"({"token":"a","paths":["/a\u0000b"]})", &why));
    EXPECT_EQ(why, "a path holds a NUL byte");
    // The length 4 is needed: built from the literal alone, the string would stop at the NUL and
    // be the valid path "/a".
    EXPECT_FALSE(si::encode(si::Message{"a", {std::string("/a\0b", 4)}}));
    EXPECT_EQ(si::parse_message(R"({"paths":[],"token":"a"})"), (si::Message{"a", {}}));
}

TEST(SingleInstanceRecords, CompactInFixedKeyOrder) {
    EXPECT_EQ(si::encode(si::Endpoint{80, "tok"}), R"({"port":80,"token":"tok"})");
    EXPECT_EQ(si::encode(si::Message{"tok", {"/a b/c.pdf", "ü.docx"}}), R"({"token":"tok","paths":["/a b/c.pdf","ü.docx"]})");
}

TEST(SingleInstanceRecords, PathsThatAreNotUtf8TravelAsTheirBytes) {
    // Wherever the name that is not UTF-8 stands, every path goes as its bytes.
    for (const si::Paths& paths : std::initializer_list<si::Paths>{
             {"/a/caf\xe9.txt", "/b/ok.txt"},
             {"/b/ok.txt", "/a/caf\xe9.txt"},
             {"/b/ok.txt", "/c/\xff\xfe", "/d/\xd0\x8e.txt"},
         }) {
        const si::Message message{"tok", paths};
        SCOPED_TRACE(testing::PrintToString(paths));
        auto json = si::encode(message);
        ASSERT_TRUE(json);
        // Equality after the round trip covers the bytes, the order and the number of paths,
        // including the well-formed names that share a list with a broken one.
        EXPECT_EQ(si::parse_message(*json), message);
        // The readable form stays for a receiver that knows only "paths".
        EXPECT_NE(json->find("\"/b/ok.txt\""), std::string::npos);
    }

    // In each case "paths" alone would be acceptable. A bad "path_bytes" must still refuse the
    // whole message instead of falling back to the readable names, and one entry for two paths is
    // bad because the lists are matched by position.
    struct Case { const char* name; const char* json; };
    for (const Case& c : std::initializer_list<Case>{
             {"one entry short", R"({"token":"a","paths":["x","y"],"path_bytes":["eA=="]})"},
             {"not Base64", R"({"token":"a","paths":["x"],"path_bytes":["**"]})"},
             {"not a list", R"({"token":"a","paths":["x"],"path_bytes":"eA=="})"},
             {"a NUL inside", R"({"token":"a","paths":["x"],"path_bytes":["eAB5"]})"},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(si::parse_message(c.json));
    }
}

TEST(SingleInstance, FirstClaimReplacesEndpointFileReadableByOwnerOnly) {
    TempDir dir;
    const fs::path data = dir.path() / "nested" / "data";
    fs::create_directories(data);
    write_file(data / "instance.endpoint", R"({"port":1,"token":"left over"})");  // from an exited instance

    si::Instance instance = claim_primary(data);
    const fs::path endpoint_file = data / "instance.endpoint";
    auto endpoint = si::parse_endpoint(read_file(endpoint_file));
    ASSERT_TRUE(endpoint);
    // Compared with the live listener, which shows that the left-over port 1 was replaced by the
    // port really in use.
    EXPECT_EQ(endpoint->port, *si::local_port(instance.listener));
    EXPECT_EQ(endpoint->token, instance.token);
    EXPECT_EQ(instance.token.size(), 43u);
    // With only these characters a token needs no escaping inside the JSON records.
    EXPECT_EQ(instance.token.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    struct stat st{};
    ASSERT_EQ(::stat(endpoint_file.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const auto& entry : fs::directory_iterator(data)) {
        // rfind with position 0 gives 0 only when the name starts with ".tmp", so this is a prefix
        // test; a name with ".tmp" further in passes.
        EXPECT_NE(entry.path().filename().string().rfind(".tmp", 0), 0u) << "temporary file left: " << entry.path();
    }
}

TEST(SingleInstance, CreatesMissingDataFolderAndReportsUnusableOne) {
    TempDir dir;
    auto claimed = si::SingleInstance::claim(dir.path() / "a" / "b", {}, 0ms);
    ASSERT_TRUE(claimed);
    EXPECT_TRUE(claimed->is_primary());

    // A plain file stands where a parent folder is needed, so creating the data folder fails
    // whatever rights the test runs with.
    write_file(dir.path() / "file", "x");
    auto blocked = si::SingleInstance::claim(dir.path() / "file" / "data", {}, 0ms);
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().is<kavrin_core::error::Io>());
}

TEST(SingleInstance, LaterClaimHandsPathsOverInOrder) {
    TempDir dir;
    Received received;
    // The instance is a temporary and the result of serve is dropped with this statement, yet the
    // claims below expect answers. Serving must therefore go on without the caller keeping either.
    ASSERT_TRUE(claim_primary(dir.path()).serve(received.handler()));

    // A Latin-1 name (not UTF-8) goes over byte for byte too.
    const si::Paths paths{"/docs/b.pdf", "/docs/a b.docx", "/docs/Ўзбек.txt", "/docs/caf\xe9.txt"};
    auto second = si::SingleInstance::claim(dir.path(), paths, 3s);
    ASSERT_TRUE(second) << second.error().display();
    EXPECT_FALSE(second->is_primary());

    auto empty = si::SingleInstance::claim(dir.path(), {}, 3s);  // still answered: the window comes to the front
    ASSERT_TRUE(empty) << empty.error().display();
    EXPECT_FALSE(empty->is_primary());

    // The claims run one after the other, so their lists have a known order, but a claim that has
    // returned does not show here that the handler has run; hence the wait.
    ASSERT_TRUE(received.wait_for(2));
    EXPECT_EQ(received.lists[0], paths);
    EXPECT_TRUE(received.lists[1].empty());
}

TEST(SingleInstance, LaterClaimRetriesUntilTheEndpointAppears) {
    TempDir dir;
    HeldLock held(dir.path());
    FakeInstance fake("ok");
    std::thread writer([&] {
        std::this_thread::sleep_for(200ms);  // a first instance still starting
        write_file(dir.path() / "instance.endpoint", *si::encode(si::Endpoint{fake.port, "t"}));
    });
    auto claimed = si::SingleInstance::claim(dir.path(), {"/x"}, 3s);
    // Joined before the ASSERT below, which may return early: destroying a thread that is still
    // joinable ends the whole program.
    writer.join();
    ASSERT_TRUE(claimed) << claimed.error().display();
    EXPECT_FALSE(claimed->is_primary());
}

// Every refusal ends the same way: retries every 50 ms until the time-out, then the one error text.
TEST(SingleInstance, RefusedHandOverFailsAfterTheTimeout) {
    struct Case { const char* name; std::function<void(const fs::path&, const si::Instance&)> prepare; si::Paths paths; };
    // Writes a well-formed record, so those cases fail on the token and not on parsing.
    const auto endpoint = [](const fs::path& dir, uint16_t port, std::string token) {
        write_file(dir / "instance.endpoint", *si::encode(si::Endpoint{port, std::move(token)}));
    };
    for (const Case& c : std::initializer_list<Case>{
             {"wrong token",
              [&](const fs::path& d, const si::Instance& i) {
                  // Has the length of a real token, so only the content differs; the next case
                  // keeps the content and differs in length.
                  endpoint(d, *si::local_port(i.listener), std::string(43, 'A'));
              },
              {"/a"}},
             {"token of another length",
              [&](const fs::path& d, const si::Instance& i) { endpoint(d, *si::local_port(i.listener), i.token + "x"); },
              {"/a"}},
             {"message over the limit", [](const fs::path&, const si::Instance&) {}, {std::string(si::MAX_MESSAGE, 'p')}},
             {"missing endpoint file",
              [](const fs::path& d, const si::Instance&) { fs::remove(d / "instance.endpoint"); },
              {"/a"}},
             {"unreadable endpoint file",
              [](const fs::path& d, const si::Instance&) { write_file(d / "instance.endpoint", "{\"port\":"); },
              {"/a"}},
         }) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        si::Instance first = claim_primary(dir.path());
        // Must come between the claim and serve: the claim writes the endpoint file that this
        // changes, and serve consumes the instance whose port and token it reads.
        c.prepare(dir.path(), first);
        Received received;
        ASSERT_TRUE(std::move(first).serve(received.handler()));

        const auto start = std::chrono::steady_clock::now();
        auto claimed = si::SingleInstance::claim(dir.path(), c.paths, 300ms);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_FALSE(claimed);
        ASSERT_TRUE(claimed.error().is<kavrin_core::error::Other>());
        EXPECT_EQ(claimed.error().display(), si::NOT_ACCEPTED);
        // Even a refusal that no retry can cure, such as a message over the limit, is reported
        // only after the full time-out.
        EXPECT_GE(took, 300ms);
        EXPECT_EQ(received.count(), 0u);
    }
}

TEST(SingleInstance, StaleEndpointWhileLockIsHeld) {
    TempDir dir;
    HeldLock held(dir.path());
    uint16_t dead_port;
    {
        // Binding a port and closing it again at the end of the block gives a number that was real
        // but has no listener, as after an instance that died.
        si::Fd gone = std::move(*si::listen_loopback());
        dead_port = *si::local_port(gone);
    }
    write_file(dir.path() / "instance.endpoint", *si::encode(si::Endpoint{dead_port, "old"}));
    auto claimed = si::SingleInstance::claim(dir.path(), {"/a"}, 200ms);
    ASSERT_FALSE(claimed);
    EXPECT_EQ(claimed.error().display(), si::NOT_ACCEPTED);

    // The endpoint file is read afresh on every attempt: a rewritten one is used.
    FakeInstance fake("ok");
    std::thread writer([&] {
        std::this_thread::sleep_for(150ms);
        write_file(dir.path() / "instance.endpoint", *si::encode(si::Endpoint{fake.port, "new"}));
    });
    claimed = si::SingleInstance::claim(dir.path(), {"/a"}, 3s);
    writer.join();
    ASSERT_TRUE(claimed);
    EXPECT_FALSE(claimed->is_primary());
}

TEST(SingleInstance, OnlyAReplyStartingWithOkIsAccepted) {
    // Only the first two bytes decide: "okay" passes, while "o" is too short and "no" has them in
    // the wrong place.
    struct Case { const char* reply; bool accepted; };
    for (const Case& c : std::initializer_list<Case>{{"ok", true}, {"okay", true}, {"o", false}, {"", false}, {"no", false}}) {
        SCOPED_TRACE(c.reply);
        TempDir dir;
        HeldLock held(dir.path());
        FakeInstance fake(c.reply);
        write_file(dir.path() / "instance.endpoint", *si::encode(si::Endpoint{fake.port, "t"}));
        auto claimed = si::SingleInstance::claim(dir.path(), {"/a"}, 260ms);
        EXPECT_EQ(claimed.has_value(), c.accepted);
        if (!c.accepted) {
            // In 260 ms a retry every 50 ms allows about six attempts; asking for three leaves
            // room for a slow machine.
            EXPECT_GE(fake.connections.load(), 3);  // about one attempt every 50 ms
        }
    }
}

TEST(SingleInstance, RefusedMessageGetsNoReply) {
    TempDir dir;
    si::Instance first = claim_primary(dir.path());
    // Port and token are copied now because serve takes the instance away; the raw clients below
    // need both.
    const uint16_t port = *si::local_port(first.listener);
    const std::string token = first.token;
    Received received;
    ASSERT_TRUE(std::move(first).serve(received.handler()));

    // These go straight to the socket, since a claim would build a correct message itself. The
    // token cut by one character guards against a comparison that stops at the shorter length.
    struct Case { const char* name; std::string message; };
    for (const Case& c : std::initializer_list<Case>{
             {"wrong token", *si::encode(si::Message{"nope", {"/a"}})},
             {"empty token", *si::encode(si::Message{"", {"/a"}})},
             {"prefix of the token", *si::encode(si::Message{token.substr(0, token.size() - 1), {"/a"}})},
             {"over one MiB", R"({"token":"x","paths":[")" + std::string(si::MAX_MESSAGE, 'a') + "\"]}"},
             {"path holding NUL", R"({"token":")" + token + R"(","paths":["/a\u0000b"]})"},
             {"not a message", "hello"},
         }) {
        SCOPED_TRACE(c.name);
        auto conn = si::connect_loopback(port, 2s);
        ASSERT_TRUE(conn);
        (void)si::write_all(*conn, c.message);  // may fail once the other side closes early
        ::shutdown(conn->get(), SHUT_WR);
        auto reply = si::read_up_to(*conn, 2);
        // A refusal may show up as a failed read or as a plain end of stream, depending on when
        // the other side closes; both count as no reply.
        EXPECT_TRUE(!reply || reply->empty());
    }
    EXPECT_EQ(received.count(), 0u);

    // The first instance still takes the next good hand-over.
    auto conn = si::connect_loopback(port, 2s);
    ASSERT_TRUE(conn);
    // The message carries no length, so the half-close that follows tells the instance that it is
    // complete, while the reply can still come back.
    ASSERT_TRUE(si::write_all(*conn, *si::encode(si::Message{token, {"/a"}})));
    ::shutdown(conn->get(), SHUT_WR);
    auto reply = si::read_up_to(*conn, 2);
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "ok");
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.lists[0], (si::Paths{"/a"}));
}

// A first instance serving in this process: its folder, port and token, and what it received.
struct ServedPrimary {
    TempDir dir;
    uint16_t port = 0;
    std::string token;
    Received received;

    // Uses EXPECT since ASSERT cannot be used in a constructor. Port and token are read before
    // serve consumes the instance.
    ServedPrimary() {
        si::Instance first = claim_primary(dir.path());
        port = *si::local_port(first.listener);
        token = first.token;
        EXPECT_TRUE(std::move(first).serve(received.handler()));
    }
};

// A local client that sends a good message one byte at a time, 100 ms apart (bounded: it
// stops when the instance closes the connection, or after the message).
struct Dripper {
    std::atomic<bool> cut{false};
    std::atomic<bool> answered{false};
    // Atomic like the two flags above, because the test polls it while the thread is sending. The
    // plain lasted below may be read only after join.
    std::atomic<int> sent{0};
    std::chrono::steady_clock::duration lasted{};
    std::thread thread;

    Dripper(uint16_t port, std::string message) {
        thread = std::thread([this, port, message = std::move(message)] {
            auto conn = si::connect_loopback(port, 2s);
            if (!conn) return;
            const auto start = std::chrono::steady_clock::now();
            for (char c : message) {
                if (!si::write_all(*conn, std::string_view(&c, 1))) {
                    cut = true;
                    break;
                }
                ++sent;
                pollfd p{conn->get(), POLLIN, 0};
                // The poll does two jobs: its 100 ms time-out sets the pace, and it returns early
                // once the instance closes the connection or sends something.
                if (::poll(&p, 1, 100) > 0) {  // the instance closed (or answered)
                    char b;
                    // Zero means closed and a negative result means a broken connection, so both
                    // count as cut. A byte that did arrive is dropped and the drip goes on.
                    if (::recv(conn->get(), &b, 1, MSG_DONTWAIT) <= 0) {
                        cut = true;
                        break;
                    }
                }
            }
            lasted = std::chrono::steady_clock::now() - start;
            if (cut) return;
            ::shutdown(conn->get(), SHUT_WR);
            auto reply = si::read_up_to(*conn, 2, std::chrono::steady_clock::now() + 3s);
            answered = reply && *reply == "ok";
        });
    }
    void join() {
        // The check lets a test join early to read the results and the destructor join again,
        // which also covers a test that left at a failed ASSERT.
        if (thread.joinable()) thread.join();
    }
    ~Dripper() { join(); }
};

TEST(SingleInstance, ADrippingClientHoldsUpNoHandOverAndIsCutAtItsDeadline) {
    ServedPrimary primary;
    // The names bind to the members in the order they are declared, so reordering ServedPrimary
    // changes what each one means.
    auto& [dir, port, token, received] = primary;
    // With a token of 43 characters the message has 80 bytes, so at 100 ms each the drip would
    // need about eight seconds. It can be cut only if RECEIVE_LIMIT is shorter than that.
    const std::string message = *si::encode(si::Message{token, {"/dripped.txt"}});

    Dripper dripper(port, message);
    // Makes sure the drip is under way before the second claim starts; otherwise the claim could
    // simply be served first.
    ASSERT_TRUE(kavrin_test::wait_until(5s, [&] { return dripper.sent.load() >= 3; }));
    const auto start = std::chrono::steady_clock::now();
    auto second = si::SingleInstance::claim(dir.path(), {"/doc.txt"}, 3s);
    ASSERT_TRUE(second) << "the later start gave up and would open a window of its own";
    EXPECT_FALSE(second->is_primary());
    // Far below the time the drip would need, so passing shows that the hand-over did not queue
    // behind it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    // The drip is cut at the connection's overall limit, however steadily the bytes come, and
    // its message, whose sender would have given up by then, is never acted on.
    dripper.join();
    EXPECT_TRUE(dripper.cut.load());
    EXPECT_FALSE(dripper.answered.load());
    EXPECT_LT(dripper.lasted, si::RECEIVE_LIMIT + 1s);
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.count(), 1u);
    EXPECT_EQ(received.lists[0], (si::Paths{"/doc.txt"}));
}

TEST(SingleInstance, ConnectionsPastTheCapAreClosedUnreadWhileTheOthersWait) {
    ServedPrimary primary;
    // Keeps the connections open and silent, so every place stays taken until the instance drops
    // them.
    std::vector<si::Fd> held;
    for (int i = 0; i < si::MAX_CONNECTIONS; ++i) {
        auto conn = si::connect_loopback(primary.port, 2s);
        ASSERT_TRUE(conn);
        held.push_back(std::move(*conn));
    }
    // Each held one is being read on a thread of its own: the next is turned away unread,
    // so even a good hand-over on it is never answered nor acted on.
    auto extra = si::connect_loopback(primary.port, 2s);
    ASSERT_TRUE(extra);
    (void)si::write_all(*extra, *si::encode(si::Message{primary.token, {"/past-the-cap.txt"}}));
    ::shutdown(extra->get(), SHUT_WR);
    // The wait is longer than the limit on purpose: if the extra connection were merely queued,
    // this read would still end, and the poll below would then find the held one closed too.
    auto ended = si::read_up_to(*extra, 2, std::chrono::steady_clock::now() + si::RECEIVE_LIMIT * 2);
    EXPECT_TRUE(!ended || ended->empty()) << "a connection past the cap was read and answered";
    EXPECT_EQ(primary.received.count(), 0u);
    pollfd first{held.front().get(), POLLIN, 0};
    // With a zero time-out this only asks for the state now: 0 means nothing to read and no close,
    // so the oldest held connection is still open.
    EXPECT_EQ(::poll(&first, 1, 0), 0) << "the extra one was only closed at its deadline, after the held ones";
}

TEST(SingleInstance, AMessageArrivingAfterItsSenderWouldHaveGivenUpIsDropped) {
    ServedPrimary primary;
    auto& [dir, port, token, received] = primary;
    const std::string message = *si::encode(si::Message{token, {"/late.txt"}});

    // Connected at once but silent until the limit has passed, so the limit has to count from the
    // connection and not from the first byte.
    auto conn = si::connect_loopback(port, 2s);
    ASSERT_TRUE(conn);
    std::this_thread::sleep_for(si::RECEIVE_LIMIT + 200ms);  // a sender this slow has given up
    (void)si::write_all(*conn, message);
    ::shutdown(conn->get(), SHUT_WR);
    auto reply = si::read_up_to(*conn, 2, std::chrono::steady_clock::now() + 3s);
    EXPECT_TRUE(!reply || reply->empty()) << "a late message was answered";
    EXPECT_EQ(received.count(), 0u);

    // The next sender in time is served.
    auto later = si::SingleInstance::claim(dir.path(), {"/b"}, 3s);
    ASSERT_TRUE(later);
    ASSERT_TRUE(received.wait_for(1));
    EXPECT_EQ(received.lists[0], (si::Paths{"/b"}));
}

TEST(SingleInstance, TwoProcesses) {
    TempDir dir;
    const std::string peer = (kavrin_test::bin_dir() / "single_instance_peer").string();
    const std::string data = (dir.path() / "data").string();
    {
        kavrin_test::ChildProcess first({peer, data, "0", "--serve"});
        ASSERT_TRUE(first.started());
        // Reading this line first guarantees that the claim is settled before the second process
        // starts; without it either could become the primary.
        ASSERT_EQ(first.read_line(), "primary");

        kavrin_test::ChildProcess second({peer, data, "3000", "/home/u/one.pdf", "/home/u/two words.docx"});
        EXPECT_EQ(second.read_line(), "forwarded");
        EXPECT_EQ(second.wait(), 0);
        // The name with a space comes back as one entry, so arguments are neither split nor joined
        // on the way.
        EXPECT_EQ(first.read_line(), R"(["/home/u/one.pdf","/home/u/two words.docx"])");

        kavrin_test::ChildProcess third({peer, data, "3000", "/three"});
        EXPECT_EQ(third.wait(), 0);
        EXPECT_EQ(first.read_line(), R"(["/three"])");
        // The end of its input ends the peer's read loop, so it leaves through a normal return
        // with status 0.
        first.close_stdin();
        EXPECT_EQ(first.wait(), 0);
    }
    // The first has exited: its endpoint file is stale, its lock is gone, so the next start is first.
    ASSERT_TRUE(fs::exists(dir.path() / "data" / "instance.endpoint"));
    // Started without --serve, so it prints its role and exits by itself.
    kavrin_test::ChildProcess next({peer, data, "3000", "/x"});
    EXPECT_EQ(next.read_line(), "primary");
    EXPECT_EQ(next.wait(), 0);
}

}  // namespace
