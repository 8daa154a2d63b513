#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "Desk/DeskEngine.h"
#include "support/Desk/Stores.h"

namespace {

using namespace velmaro::desk;
using velmaro::testing_desk::StoreKind;
using velmaro::testing_desk::StorePlace;
using velmaro::testing_postgres::PostgresCluster;
using namespace std::chrono_literals;

// Two desks (engines with their own connections) on one database, as two velmaro-desk processes
// behind a load balancer would be.
class SharedDatabase : public ::testing::TestWithParam<StoreKind> {
protected:
    void SetUp() override {
        if (!place.available()) GTEST_SKIP() << StorePlace::kUnavailable;
    }

    // A desk on the shared database that records what it is told.
    struct Desk {
        explicit Desk(const StorePlace& place) {
            DeskEngine::Options options;
            options.passwordCost = secrets::PasswordCost::minimum;
            options.listener = [this](const DeskEngine::Event& event) {
                std::lock_guard lock(mutex);
                events.push_back(event);
                changed.notify_all();
            };
            options.othersMissed = [this] {
                std::lock_guard lock(mutex);
                ++missed;
                changed.notify_all();
            };
            engine = std::make_unique<DeskEngine>(place.open(), options);
            engine->putTenant({"acme", "Acme", "", "#48DFB2", false});
        }
        // Told nothing more once the desk goes, before what it tells goes.
        ~Desk() { engine->stopHearingOthers(); }
        // Waits until `done` holds of what was told, or a few seconds have passed.
        bool waitFor(const std::function<bool()>& done) {
            std::unique_lock lock(mutex);
            return changed.wait_for(lock, 5s, done);
        }
        // Offsets of the messages told about one conversation, in the order told.
        std::vector<std::int64_t> offsetsTold(const std::string& conversationId) {
            std::lock_guard lock(mutex);
            std::vector<std::int64_t> offsets;
            for (const auto& event : events)
                if (event.message && event.conversation.id == conversationId) offsets.push_back(event.message->offset);
            return offsets;
        }

        std::unique_ptr<DeskEngine> engine;
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<DeskEngine::Event> events;
        int missed = 0;
    };

    StorePlace place{GetParam()};
};

// Both desks write into one conversation at once, and both open conversations at once: offsets
// and numbers come out whole (no gap, no repeat) and no unseen count is lost.
// A level within a transaction that is undone after it wrote never leaves its change behind:
// the store undoes it alone (SQLite's savepoints) or refuses the outermost commit, keeping
// nothing (PostgreSQL, which takes no savepoints). One that only read spoils nothing.
TEST_P(SharedDatabase, ALevelUndoneWithinATransactionLeavesNothingOfItsOwn) {
    Desk a(place);
    auto sam = a.engine->registerUser("acme", "sam", "", "");
    const auto outer = a.engine->createConversation(sam.user.id, "Outer").id;
    const auto inner = a.engine->createConversation(sam.user.id, "Inner").id;
    const bool savepoints = GetParam() == StoreKind::sqlite;
    for (const bool innerWrites : {false, true}) {
        SCOPED_TRACE(innerWrites ? "the level within wrote" : "the level within only read");
        auto store = place.open();
        store->beginTransaction();
        auto changed = *store->conversation(outer);
        changed.subject = std::string("outer ") + (innerWrites ? "2" : "1");
        store->commit({{changed}, {}});
        store->beginTransaction();
        auto undone = *store->conversationForUpdate(inner);
        undone.subject = "undone";
        if (innerWrites) store->commit({{undone}, {}});
        store->rollbackTransaction();
        bool committed = true;
        try {
            store->commitTransaction();
        } catch (const DeskError& error) {
            EXPECT_EQ(error.code(), DeskError::Code::unavailable);
            committed = false;
            store->rollbackTransaction();
        }
        EXPECT_EQ(committed, savepoints || !innerWrites);
        EXPECT_EQ(a.engine->conversationOf(sam.user.id, inner).subject, "Inner");
        EXPECT_EQ(a.engine->conversationOf(sam.user.id, outer).subject, committed ? changed.subject : "outer 1");
    }
}

TEST_P(SharedDatabase, ConcurrentWritersKeepOffsetsNumbersAndCountsWhole) {
    Desk a(place), b(place);
    auto sam = a.engine->registerUser("acme", "sam", "", "");
    const auto id = a.engine->createConversation(sam.user.id, "Busy").id;
    constexpr int kEach = 60;
    auto write = [&](Desk& desk, const std::string& tag) {
        try {
            for (int i = 0; i < kEach; ++i) {
                desk.engine->customerSays(sam.user.id, id, tag + std::to_string(i));
                if (i % 10 == 0) desk.engine->createConversation(sam.user.id, tag + " also " + std::to_string(i));
            }
        } catch (const DeskError& error) {
            ADD_FAILURE() << tag << ": " << error.what();
        }
    };
    std::thread first([&] { write(a, "a"); });
    std::thread second([&] { write(b, "b"); });
    first.join();
    second.join();

    auto stream = b.engine->messages(id, 0);
    ASSERT_EQ(stream.size(), std::size_t{1 + 2 * kEach});
    std::set<std::int64_t> ids;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        EXPECT_EQ(stream[i].offset, static_cast<std::int64_t>(i + 1));
        ids.insert(stream[i].id);
    }
    EXPECT_EQ(ids.size(), stream.size());
    const auto conversation = a.engine->conversationOf(sam.user.id, id);
    EXPECT_EQ(conversation.lastOffset, 1 + 2 * kEach);
    EXPECT_EQ(conversation.unseenByAgent, 2 * kEach) << "an increment was lost";
    std::set<std::int64_t> numbers;
    for (const auto& c : a.engine->conversationsOf(sam.user.id, false)) numbers.insert(c.number);
    EXPECT_EQ(numbers.size(), std::size_t{1 + 2 * (kEach / 10)});
    EXPECT_EQ(*numbers.rbegin(), static_cast<std::int64_t>(numbers.size())) << "numbers 1..N";
}

// A retry key holds across desks: a retry on the other desk gets the first answer, and the same
// request on both at once is performed once. Both desks adding one agent make one.
TEST_P(SharedDatabase, RetryKeysAndAgentsHoldAcrossDesks) {
    Desk a(place), b(place);
    auto sam = a.engine->registerUser("acme", "sam", "", "");
    std::atomic<int> performed{0};
    auto open = [&](Desk& desk, const std::string& key) {
        return desk.engine->once({"user:" + sam.user.id, key, "POST /v1/conversations Help"}, [&] {
            ++performed;
            auto c = desk.engine->createConversation(sam.user.id, "Help");
            return DeskEngine::Answer{DeskEngine::Answer::Outcome::performed, 201, c.id};
        });
    };
    auto first = open(a, "retry-key-0123456789-one");
    auto retry = open(b, "retry-key-0123456789-one");
    EXPECT_EQ(retry.outcome, DeskEngine::Answer::Outcome::repeated);
    EXPECT_EQ(retry.body, first.body);
    EXPECT_EQ(performed, 1);

    for (int round = 0; round < 5; ++round) {
        const std::string key = "retry-key-0123456789-race-" + std::to_string(round);
        DeskEngine::Answer onA, onB;
        std::thread ta([&] { onA = open(a, key); });
        std::thread tb([&] { onB = open(b, key); });
        ta.join();
        tb.join();
        EXPECT_EQ(onA.body, onB.body) << round;
        EXPECT_EQ(performed, 2 + round) << "performed twice in round " << round;
    }
    EXPECT_EQ(a.engine->conversationsOf(sam.user.id, false).size(), 6u);

    Agent onA, onB;
    std::thread ta([&] { onA = a.engine->ensureAgent("acme", "alex@acme.example", "Alex", "correct horse"); });
    std::thread tb([&] { onB = b.engine->ensureAgent("acme", "alex@acme.example", "Alex", "correct horse"); });
    ta.join();
    tb.join();
    EXPECT_EQ(onA.id, onB.id);
    EXPECT_EQ(b.engine->signInAgent("acme", "alex@acme.example", "correct horse").agent.id, onA.id);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, SharedDatabase, ::testing::Values(StoreKind::sqlite),
                         velmaro::testing_desk::storeKindName);
INSTANTIATE_TEST_SUITE_P(Postgres, SharedDatabase, ::testing::Values(StoreKind::postgres),
                         velmaro::testing_desk::storeKindName);

// What only PostgreSQL does: desks hear each other, and several start on one database.
class SharedPostgres : public SharedDatabase {};

// Each desk is told what the other commits, once, in order, with the message as stored; its own
// commits are told once (not again through the database). A lost listening connection comes
// back and says that something may have been missed.
TEST_P(SharedPostgres, DesksHearEachOtherOnceAndInOrder) {
    Desk a(place), b(place);
    auto sam = a.engine->registerUser("acme", "sam", "", "");
    const Agent alex = b.engine->ensureAgent("acme", "alex@acme.example", "Alex", "correct horse");
    const auto id = a.engine->createConversation(sam.user.id, "Hello").id;
    a.engine->customerSays(sam.user.id, id, "from A");
    EXPECT_TRUE(b.waitFor([&] { return b.events.size() == 2; }));
    // A writes on at once: it tells B's message before its own next ones, heard or not yet.
    b.engine->agentSays(alex, id, "from B");
    a.engine->together([&] {
        a.engine->customerSays(sam.user.id, id, "three");
        a.engine->customerSays(sam.user.id, id, "four");
    });
    const std::vector<std::int64_t> all{1, 2, 3, 4, 5};
    EXPECT_TRUE(a.waitFor([&] { return a.events.size() >= 5; }));
    EXPECT_TRUE(b.waitFor([&] { return b.events.size() >= 5; }));
    std::this_thread::sleep_for(100ms);  // room for a wrong second telling to arrive
    EXPECT_EQ(a.offsetsTold(id), all);
    EXPECT_EQ(b.offsetsTold(id), all);
    {
        std::lock_guard lock(b.mutex);
        EXPECT_EQ(b.events[1].message->text, "from A");
        EXPECT_EQ(b.events[4].conversation.unseenByAgent, 2) << "as the database holds it";
    }

    // A marks seen: B hears the change of the conversation alone.
    a.engine->markSeenByAgent(alex, id);
    EXPECT_TRUE(b.waitFor([&] {
        return b.events.back().kind == DeskEngine::Event::Kind::conversationChanged &&
               b.events.back().conversation.unseenByAgent == 0;
    }));

    PostgresCluster::shared()->cutConnections("velmaro-desk listener");
    EXPECT_TRUE(a.waitFor([&] { return a.missed == 1; })) << "A did not listen again";
    EXPECT_TRUE(b.waitFor([&] { return b.missed == 1; }));
    b.engine->agentSays(alex, id, "after the cut");
    EXPECT_TRUE(a.waitFor([&] { return a.events.back().message && a.events.back().message->offset == 6; }));
}

// Desks starting together on an empty database migrate it once; a database from a newer desk,
// text PostgreSQL cannot hold and a database out of reach are refused plainly.
TEST_P(SharedPostgres, StartsMigrationsAndRefusals) {
    std::vector<std::thread> starting;
    std::atomic<int> atNewest{0};
    for (int i = 0; i < 4; ++i)
        starting.emplace_back([&] {
            try {
                if (place.open()->schemaVersion() == PostgresDeskStore::newestSchemaVersion()) ++atNewest;
            } catch (const DeskError& error) {
                ADD_FAILURE() << error.what();
            }
        });
    for (auto& thread : starting) thread.join();
    EXPECT_EQ(atNewest, 4);
    EXPECT_EQ(place.countFromOutside("SELECT count(*) FROM schema_version"), 1);

    Desk desk(place);
    auto sam = desk.engine->registerUser("acme", "sam", "", "");
    const auto id = desk.engine->createConversation(sam.user.id, "Help").id;
    // The refusal each attempt met, or nothing.
    auto refusal = [](const std::function<void()>& attempt) -> std::optional<DeskError> {
        try {
            attempt();
        } catch (const DeskError& error) {
            return error;
        }
        return std::nullopt;
    };
    auto nul = refusal([&] { desk.engine->customerSays(sam.user.id, id, std::string("cut\0short", 9)); });
    ASSERT_TRUE(nul) << "a NUL was taken";
    EXPECT_EQ(nul->code(), DeskError::Code::invalid);
    EXPECT_EQ(desk.engine->messages(id, 0).size(), 1u);
    EXPECT_EQ(desk.engine->customerSays(sam.user.id, id, "next").message.offset, 2) << "no gap after a refusal";

    PostgresCluster::shared()->execute("UPDATE schema_version SET version = 99", place.location());
    auto newer = refusal([&] { place.open(); });
    ASSERT_TRUE(newer) << "a newer database was opened";
    EXPECT_NE(std::string(newer->what()).find("newer desk"), std::string::npos) << newer->what();
    auto unreachable = refusal([] { PostgresDeskStore("postgresql://velmaro:s3cret-word@127.0.0.1:1/nothing"); });
    ASSERT_TRUE(unreachable) << "connected to nothing";
    EXPECT_EQ(unreachable->code(), DeskError::Code::unavailable);
    EXPECT_EQ(std::string(unreachable->what()).find("s3cret-word"), std::string::npos) << unreachable->what();
}

INSTANTIATE_TEST_SUITE_P(Postgres, SharedPostgres, ::testing::Values(StoreKind::postgres),
                         velmaro::testing_desk::storeKindName);

}  // namespace
