#pragma once

#include <atomic>
#include <map>
#include <vector>
#include <string>
#include <thread>

#include "Desk/DeskStore.h"

struct pg_conn;
struct pg_result;

namespace velmaro::desk {

// The store in PostgreSQL, shared by any number of desks. Opening runs the migrations the
// database has not had yet, one desk at a time. The database numbers the messages; each commit
// notifies the other desks (LISTEN/NOTIFY) with the conversation and offset only.
class PostgresDeskStore final : public DeskStore {
public:
    // `url`: postgresql://user:password@host:port/database?options (or postgres://). Throws
    // DeskError(unavailable) naming the database (never the password) when it cannot be reached,
    // read or migrated, or when a newer desk wrote it.
    explicit PostgresDeskStore(const std::string& url);
    ~PostgresDeskStore() override;
    PostgresDeskStore(const PostgresDeskStore&) = delete;
    PostgresDeskStore& operator=(const PostgresDeskStore&) = delete;

    // Whether a --db value names a PostgreSQL database rather than a file.
    static bool isUrl(const std::string& text);
    static int newestSchemaVersion();

    int schemaVersion() const override;
    void putTenant(const Tenant& tenant) override;
    std::optional<Tenant> tenant(const std::string& tenantId) override;
    void insertUser(const User& user, const std::string& tokenHash) override;
    void updateUser(const User& user) override;
    std::optional<User> user(const std::string& userId) override;
    std::optional<User> userByName(const std::string& tenantId, const std::string& userName) override;
    std::optional<std::pair<User, std::string>> userByTokenHash(const std::string& tokenHash) override;
    std::vector<User> users(const std::string& tenantId) override;
    void insertAgent(const Agent& agent, const std::string& passwordHash) override;
    std::optional<std::pair<Agent, std::string>> agentByEmail(const std::string& tenantId,
                                                             const std::string& email) override;
    std::optional<Agent> agent(const std::string& agentId) override;
    void insertAgentSession(const std::string& tokenHash, const std::string& agentId,
                            Millis createdAt) override;
    std::optional<std::pair<Agent, std::string>> agentBySessionHash(const std::string& tokenHash) override;
    void deleteAgentSession(const std::string& tokenHash) override;
    std::int64_t nextConversationNumber(const std::string& tenantId) override;
    std::optional<Conversation> conversation(const std::string& conversationId) override;
    std::optional<Conversation> conversationForUpdate(const std::string& conversationId) override;
    std::vector<Conversation> conversationsOfUser(const std::string& userId) override;
    std::vector<Conversation> conversationsOfTenant(const std::string& tenantId) override;
    std::vector<std::int64_t> commit(const Changes& changes) override;
    std::vector<Message> messages(const std::string& conversationId, std::int64_t afterOffset,
                                  std::size_t limit) override;
    std::optional<Message> messageByClientKey(const std::string& conversationId,
                                              const std::string& clientKey) override;
    void lockName(const std::string& name) override;
    void beginTransaction() override;
    void commitTransaction() override;
    void rollbackTransaction() override;
    std::optional<KeptAnswer> keptAnswer(const std::string& lookup, Millis notBefore) override;
    void keepAnswer(const std::string& lookup, const KeptAnswer& answer, Millis forgetBefore) override;
    void hearOthers(Heard heard) override;

    class Result;

private:
    using Parameters = std::vector<std::optional<std::string>>;
    Result run(const char* sql, const Parameters& parameters = {});
    void exec(const char* sql);
    void migrate();
    pg_conn* connectListener();
    void listen(pg_conn* connection);
    [[noreturn]] void fail(const std::string& what) const;
    // A statement the database refused: within a transaction, the rest of it is refused too.
    [[noreturn]] void refused(const pg_result* result);

    std::string url_;
    std::string name_;  // host, port and database, for messages
    pg_conn* db_ = nullptr;
    int version_ = 0;
    int depth_ = 0;  // transactions open
    std::map<const char*, std::string> prepared_;  // statement names by the text of their SQL
    std::int64_t nextStatement_ = 0;
    // What this transaction tells the other desks at its commit, and where each level began.
    std::vector<std::string> notices_;
    std::vector<std::size_t> noticeMarks_;
    // Levels within a transaction take no savepoint (hundreds of them in a group of sends slow
    // every desk on the database): one undone after it wrote, or a statement the database
    // refused, spoils the transaction, and its outermost commit is refused.
    std::int64_t writes_ = 0;
    std::vector<std::int64_t> writeMarks_;
    bool spoilt_ = false;
    std::atomic<int> ownBackend_{0};  // our own notifications are not news

    Heard heard_;
    std::thread listener_;
    int wake_[2] = {-1, -1};  // a pipe that wakes the listener to stop
};

}  // namespace velmaro::desk
