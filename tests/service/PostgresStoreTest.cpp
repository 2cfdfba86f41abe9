// The PostgreSQL store as several nodes see it: one account served by two
// nodes at once, restarts beside a live node, connections lost mid-write,
// the schema made once by nodes starting together.

#include "Md5.h"
#include "PostgresAccountStore.h"
#include "PostgresServer.h"
#include "RawClient.h"
#include "ServiceOptions.h"
#include "ServiceProcess.h"

#include <libpq-fe.h>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace cw::service;
using cw::testing::PostgresServer;
using cw::testing::sharedPostgresServer;

namespace {

// Statements the nodes never run: what an operator or a failure would do.
class Sql {
public:
    explicit Sql(const std::string &url) : connection_(PQconnectdb(url.c_str())) {}
    ~Sql() { PQfinish(connection_); }
    bool connected() const { return PQstatus(connection_) == CONNECTION_OK; }
    // The first value of the first row; empty when there is none.
    std::string value(const std::string &sql)
    {
        PGresult *result = PQexec(connection_, sql.c_str());
        std::string out;
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
            out = PQgetvalue(result, 0, 0);
        else if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
            ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result);
        PQclear(result);
        return out;
    }
    long long number(const std::string &sql) { return std::atoll(value(sql).c_str()); }

private:
    PGconn *connection_;
};

class PostgresStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PostgresServer &server = sharedPostgresServer();
        if (!server.ok()) {
            if (!PostgresServer::installed())
                GTEST_SKIP() << server.reason();
            FAIL() << server.reason();
        }
        static int databases = 0;
        url_ = server.url("nodes" + std::to_string(++databases));
    }
    std::unique_ptr<PostgresAccountStore> node(const PostgresStoreOptions &options = {})
    {
        std::string error;
        auto store = PostgresAccountStore::open(url_, &error, options);
        EXPECT_TRUE(store) << error;
        return store;
    }
    static int64_t addUser(AccountStore &store, const std::string &name, int64_t balance)
    {
        EXPECT_EQ(store.createUser(name, "hash", "", balance, 1), StoreResult::Ok);
        UserRow row;
        EXPECT_EQ(store.findUser(name, &row), StoreResult::Ok);
        return row.id;
    }
    static int64_t balanceOf(AccountStore &store, int64_t user)
    {
        int64_t value = -1;
        EXPECT_EQ(store.balance(user, &value), StoreResult::Ok);
        return value;
    }
    // Every balance must be the sum of its records plus what is held.
    void expectBooksBalance(int64_t user)
    {
        Sql sql(url_);
        const std::string id = std::to_string(user);
        const long long records = sql.number(
            "SELECT COALESCE(SUM(CASE sign WHEN '+' THEN seconds ELSE -seconds END), 0) FROM records WHERE user_id = "
            + id);
        const long long held = sql.number("SELECT COALESCE(SUM(seconds), 0) FROM holds WHERE user_id = " + id);
        EXPECT_EQ(sql.number("SELECT balance FROM users WHERE id = " + id) + held, records);
    }

    std::string url_;
};

}  // namespace

TEST_F(PostgresStoreTest, TwoNodesServingOneAccountKeepItsBalanceExact)
{
    auto first = node();
    auto second = node();
    ASSERT_TRUE(first && second);
    const int64_t user = addUser(*first, "ann", 200);
    std::atomic<int64_t> settled{0}, recharged{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            AccountStore &store = t % 2 ? *second : *first;
            for (int i = 0; i < 25; ++i) {
                int64_t job = 0;
                ASSERT_EQ(store.addJob(user, "a.wav", 7, "uploading", 2, &job), StoreResult::Ok);
                const StoreResult held = store.hold(job, user, 7);
                if (held == StoreResult::Insufficient) {
                    ++refused;
                } else {
                    ASSERT_EQ(held, StoreResult::Ok);
                    if (i % 3 == 0) {
                        ASSERT_EQ(store.release(job, "error"), StoreResult::Ok);
                    } else {
                        ASSERT_EQ(store.settle(job, "a.wav", 3), StoreResult::Ok);
                        settled += 7;
                    }
                }
                if (i % 4 == 0 && store.recharge(user, 5, "5", 4) == StoreResult::Ok)
                    recharged += 5;
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_GT(refused.load(), 0);  // the account did run dry on the way
    EXPECT_EQ(balanceOf(*second, user), 200 + recharged.load() - settled.load());
    expectBooksBalance(user);
}

TEST_F(PostgresStoreTest, RestartRecoveryGivesBackOnlyTheHoldsOfNodesThatAreGone)
{
    PostgresStoreOptions quiet;
    quiet.heartbeatInterval = std::chrono::hours(1);  // its heartbeat is set by hand below
    auto live = node();
    auto stopping = node();
    auto silent = node(quiet);
    ASSERT_TRUE(live && stopping && silent);
    const int64_t user = addUser(*live, "ann", 100);
    int64_t liveJob = 0, stoppedJob = 0, silentJob = 0;
    ASSERT_EQ(live->addJob(user, "live.wav", 10, "running", 2, &liveJob), StoreResult::Ok);
    ASSERT_EQ(live->hold(liveJob, user, 10), StoreResult::Ok);
    ASSERT_EQ(stopping->addJob(user, "stopped.wav", 20, "running", 2, &stoppedJob), StoreResult::Ok);
    ASSERT_EQ(stopping->hold(stoppedJob, user, 20), StoreResult::Ok);
    ASSERT_EQ(silent->addJob(user, "silent.wav", 30, "running", 2, &silentJob), StoreResult::Ok);
    ASSERT_EQ(silent->hold(silentJob, user, 30), StoreResult::Ok);
    EXPECT_EQ(balanceOf(*live, user), 40);

    // A node starting beside live ones takes nothing from them.
    auto restarted = node();
    ASSERT_TRUE(restarted);
    ASSERT_EQ(restarted->recoverAfterRestart(), StoreResult::Ok);
    EXPECT_EQ(balanceOf(*live, user), 40);

    // One stops cleanly, one goes silent past the limit: their holds return.
    stopping.reset();
    Sql(url_).value("UPDATE nodes SET heartbeat = heartbeat - 3600 WHERE id = '" + silent->nodeId() + "'");
    ASSERT_EQ(restarted->recoverAfterRestart(), StoreResult::Ok);
    EXPECT_EQ(balanceOf(*live, user), 90);
    std::string state;
    ASSERT_EQ(live->jobState(stoppedJob, &state), StoreResult::Ok);
    EXPECT_EQ(state, "interrupted");
    ASSERT_EQ(live->jobState(liveJob, &state), StoreResult::Ok);
    EXPECT_EQ(state, "running");
    // The live node's job still charges; the silent one's hold is gone, so
    // its late result cannot charge on top of the refund.
    EXPECT_EQ(live->settle(liveJob, "live.wav", 3), StoreResult::Ok);
    EXPECT_EQ(silent->settle(silentJob, "silent.wav", 3), StoreResult::NotFound);
    EXPECT_EQ(balanceOf(*live, user), 90);
    expectBooksBalance(user);
}

TEST_F(PostgresStoreTest, ALostConnectionIsRetriedAndNeverAppliedTwice)
{
    PostgresStoreOptions fast;
    fast.firstBackoff = std::chrono::milliseconds(5);
    fast.heartbeatInterval = std::chrono::hours(1);  // no commit of its own meets the faults
    auto store = node(fast);
    ASSERT_TRUE(store);
    const int64_t user = addUser(*store, "ann", 100);
    using Point = PostgresAccountStore::FaultPoint;
    struct Case {
        const char *name;
        Point point;
        int drops;  // how many attempts in a row lose their connection there
        StoreResult expected;
        int64_t change;
    } cases[] = {
        {"lost before the commit: not applied, tried again", Point::BeforeCommit, 1, StoreResult::Ok, 25},
        {"lost after the commit went out: applied once, found by its key", Point::AfterCommitSent, 1, StoreResult::Ok,
         25},
        {"lost on every try: reported, nothing applied", Point::BeforeCommit, 100, StoreResult::Error, 0},
        {"commit lost on every try: the first one counts", Point::AfterCommitSent, 100, StoreResult::Ok, 25},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int64_t before = balanceOf(*store, user);
        std::atomic<int> drops{0};
        store->setFaultInjection([&](Point point) { return point == c.point && drops++ < c.drops; });
        EXPECT_EQ(store->recharge(user, 25, "25", 5), c.expected);
        store->setFaultInjection(nullptr);
        EXPECT_GE(drops.load(), 1);
        EXPECT_EQ(balanceOf(*store, user), before + c.change);
        expectBooksBalance(user);
    }

    // A job id given by a commit whose reply was lost is still the one made.
    int drops = 0;
    store->setFaultInjection([&](Point point) { return point == Point::AfterCommitSent && drops++ == 0; });
    int64_t job = 0;
    ASSERT_EQ(store->addJob(user, "a.wav", 10, "uploading", 6, &job), StoreResult::Ok);
    ASSERT_EQ(store->hold(job, user, 10), StoreResult::Ok);
    drops = 0;
    ASSERT_EQ(store->settle(job, "a.wav", 7), StoreResult::Ok);
    store->setFaultInjection(nullptr);
    std::vector<JobRecord> jobs;
    ASSERT_EQ(store->jobs(user, 0, 10, &jobs), StoreResult::Ok);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].state, "done");
    expectBooksBalance(user);

    // The server ends every connection (a restart): the pool reconnects.
    Sql(url_).value("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                    " WHERE datname = current_database() AND pid <> pg_backend_pid()");
    const int64_t before = balanceOf(*store, user);
    EXPECT_EQ(store->recharge(user, 5, "5", 8), StoreResult::Ok);
    EXPECT_EQ(balanceOf(*store, user), before + 5);
}

TEST_F(PostgresStoreTest, NodesStartingTogetherMakeTheSchemaOnceAndRefuseANewerOne)
{
    std::vector<std::unique_ptr<PostgresAccountStore>> nodes(4);
    std::vector<std::string> errors(nodes.size());
    std::vector<std::thread> starts;
    for (size_t i = 0; i < nodes.size(); ++i)
        starts.emplace_back([&, i] { nodes[i] = PostgresAccountStore::open(url_, &errors[i]); });
    for (std::thread &start : starts)
        start.join();
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_TRUE(nodes[i]) << errors[i];
    Sql sql(url_);
    EXPECT_EQ(sql.number("SELECT count(*) FROM schema_version"), 1);
    EXPECT_EQ(sql.number("SELECT version FROM schema_version"), kPostgresSchemaVersion);
    EXPECT_EQ(sql.number("SELECT count(*) FROM nodes"), 4);
    nodes.clear();
    EXPECT_EQ(sql.number("SELECT count(*) FROM nodes"), 0);  // stopped cleanly

    sql.value("UPDATE schema_version SET version = 99");
    std::string error;
    EXPECT_FALSE(PostgresAccountStore::open(url_, &error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
}

TEST_F(PostgresStoreTest, AnUnreachableServerIsAnErrorWithItsReason)
{
    PostgresStoreOptions fast;
    fast.firstBackoff = std::chrono::milliseconds(5);
    std::string error;
    EXPECT_FALSE(PostgresAccountStore::open("postgresql://cuewright@/none?host=/nonexistent-folder", &error, fast));
    EXPECT_NE(error.find("cannot connect"), std::string::npos) << error;
}

TEST(StoreOption, NamesSqliteOrAPostgresUrl)
{
    EXPECT_EQ(storeKind("sqlite"), StoreKind::Sqlite);
    EXPECT_EQ(storeKind("postgresql://cw@/accounts?host=/run/postgresql"), StoreKind::Postgres);
    EXPECT_EQ(storeKind("postgres://cw:secret@db.example:5432/accounts"), StoreKind::Postgres);
    EXPECT_EQ(storeKind("mysql://x"), StoreKind::Unknown);
    EXPECT_EQ(storeKind("host=/tmp dbname=x"), StoreKind::Unknown);
    ServiceOptions options;
    std::string error;
    EXPECT_EQ(options.store, "sqlite");
    ASSERT_TRUE(parseServiceOptions({"--store", "postgresql:///accounts"}, &options, &error)) << error;
    EXPECT_EQ(options.store, "postgresql:///accounts");
    EXPECT_FALSE(parseServiceOptions({"--store", "accounts.db"}, &options, &error));
    EXPECT_FALSE(parseServiceOptions({"--store"}, &options, &error));
}

TEST_F(PostgresStoreTest, TwoServiceNodesShareAccountsAndSessions)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    const QString store = QString::fromStdString(url_);
    QProcess add;
    add.start(QStringLiteral(CW_SERVICE_BINARY), {QStringLiteral("--data"), first.path(), QStringLiteral("--store"),
                                                   store, QStringLiteral("add-user"), QStringLiteral("ann"),
                                                   QStringLiteral("pw"), QStringLiteral("--balance"), QStringLiteral("77")});
    ASSERT_TRUE(add.waitForFinished(30000));
    ASSERT_EQ(add.exitCode(), 0) << add.readAllStandardError().toStdString();

    cw::testing::ServiceProcess nodeA(QStringLiteral(CW_SERVICE_BINARY), first.path());
    cw::testing::ServiceProcess nodeB(QStringLiteral(CW_SERVICE_BINARY), second.path());
    ASSERT_TRUE(nodeA.start({QStringLiteral("--store"), store})) << nodeA.readLog().toStdString();
    ASSERT_TRUE(nodeB.start({QStringLiteral("--store"), store})) << nodeB.readLog().toStdString();
    auto ask = [](int port, int kind, const std::string &body) {
        cw::testing::RawClient client;
        std::optional<cw::testing::RawReply> reply;
        if (client.connect(port, 15000) && client.sendFrame(kind, body))
            reply = client.readReply();
        return reply;
    };
    const auto login =
        ask(nodeA.port(), 2, "{\"username\":\"ann\",\"password\":\"" + Md5::of("pw") + "\"}");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 0);
    const size_t key = login->body.find("\"session\"");
    ASSERT_NE(key, std::string::npos);
    const size_t open = login->body.find('"', login->body.find(':', key));
    const std::string session = login->body.substr(open + 1, login->body.find('"', open + 1) - open - 1);
    // The session made on one node is good on the other.
    const auto balance = ask(nodeB.port(), 10, "{\"session\":\"" + session + "\"}");
    ASSERT_TRUE(balance);
    EXPECT_EQ(balance->status, 0);
    EXPECT_EQ(balance->body, "77");
    EXPECT_EQ(nodeA.stop(), 0);
    EXPECT_EQ(nodeB.stop(), 0);
}
