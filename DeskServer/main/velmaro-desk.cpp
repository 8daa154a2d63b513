// velmaro-desk: the support desk as a server. Exit status: 0 after a clean stop, 2 for a wrong
// command line, 3 when the address cannot be listened on, 4 when the database cannot be used,
// 5 when the tenant file cannot be read.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "Desk/PostgresDeskStore.h"
#include "Desk/SqliteDeskStore.h"
#include "DeskServer/DeskServer.h"

namespace {

using velmaro::deskserver::DeskServer;
using velmaro::deskserver::TenantFile;

constexpr const char* kUsage =
    "usage: velmaro-desk [--db FILE|URL] [--listen ADDRESS:PORT] [--tenant FILE] [--threads N] [--console FOLDER]\n"
    "                    [--agent-file FILE]\n"
    "  --db FILE              the SQLite database (default: velmaro-desk.db in the working folder;\n"
    "                         :memory: keeps nothing)\n"
    "  --db URL               a PostgreSQL database (postgresql://user:password@host:port/name), which\n"
    "                         several desks may share\n"
    "  --listen ADDRESS:PORT  where to listen (default: 127.0.0.1:8080; port 0 picks a free one)\n"
    "  --tenant FILE          the tenant and its agents, as JSON (default: a tenant \"default\", no agents)\n"
    "  --threads N            threads serving connections (default: 2)\n"
    "  --console FOLDER       the agents' console served at /console (default: share/velmaro/console\n"
    "                         beside the program's bin folder)\n"
    "  --agent-file FILE      where the first agent is written (default: velmaro-desk-agent.json beside\n"
    "                         the database file, or in the working folder for PostgreSQL)\n"
    "A tenant without agents gets one at start, with a random password, written to the agent file\n"
    "(mode 0600).\n";

// Installed, the console is in the prefix's share folder; the build tree has the same layout.
std::string defaultConsoleFolder() {
    std::error_code ec;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return (program.parent_path().parent_path() / "share" / "velmaro" / "console").string();
}

constexpr const char* kFirstAgentFile = "velmaro-desk-agent.json";

// The database as the log names it: a URL without its user and password.
std::string shownDatabase(const std::string& db) {
    if (!velmaro::desk::PostgresDeskStore::isUrl(db)) return db;
    const auto scheme = db.find("://") + 3;
    const auto at = db.find('@', scheme);
    const auto path = db.find('/', scheme);
    if (at == std::string::npos || (path != std::string::npos && at > path)) return db;
    return db.substr(0, scheme) + db.substr(at + 1);
}

int usage(const std::string& problem) {
    std::cerr << "velmaro-desk: " << problem << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string db = "velmaro-desk.db", listen = "127.0.0.1:8080", tenantPath, console = defaultConsoleFolder();
    std::string agentFile;
    int threads = 2;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (option != "--db" && option != "--listen" && option != "--tenant" && option != "--threads" &&
            option != "--console" && option != "--agent-file")
            return usage("unknown option " + option);
        if (i + 1 >= argc) return usage(option + " needs a value");
        const std::string value = argv[++i];
        if (option == "--db") db = value;
        if (option == "--listen") listen = value;
        if (option == "--tenant") tenantPath = value;
        if (option == "--console") console = value;
        if (option == "--agent-file") agentFile = value;
        if (option == "--threads") {
            threads = std::atoi(value.c_str());
            if (threads < 1 || threads > 64) return usage("--threads needs a number from 1 to 64");
        }
    }
    const auto colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) return usage("--listen needs ADDRESS:PORT");
    DeskServer::Options options;
    options.address = listen.substr(0, colon);
    if (options.address.size() > 2 && options.address.front() == '[') options.address = options.address.substr(1, options.address.size() - 2);
    const std::string portText = listen.substr(colon + 1);
    if (portText.empty() || portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(portText) > 65535)
        return usage("--listen needs a port from 0 to 65535");
    options.port = static_cast<unsigned short>(std::stoi(portText));
    options.threads = threads;
    options.handleSignals = true;
    options.log = &std::cerr;
    options.consoleFolder = console;
    // Beside the database file (in the working folder for one in memory or on a server).
    const bool postgres = velmaro::desk::PostgresDeskStore::isUrl(db);
    if (agentFile.empty()) {
        const std::filesystem::path folder =
            db == ":memory:" || postgres ? std::filesystem::path() : std::filesystem::path(db).parent_path();
        agentFile = (folder / kFirstAgentFile).string();
    }
    options.firstAgentFile = agentFile;

    TenantFile tenant = TenantFile::standard();
    if (!tenantPath.empty()) {
        try {
            tenant = TenantFile::load(tenantPath);
        } catch (const std::exception& error) {
            std::cerr << "velmaro-desk: " << error.what() << "\n";
            return 5;
        }
    }
    std::unique_ptr<velmaro::desk::DeskStore> store;
    try {
        if (postgres)
            store = std::make_unique<velmaro::desk::PostgresDeskStore>(db);
        else
            store = std::make_unique<velmaro::desk::SqliteDeskStore>(db);
    } catch (const std::exception& error) {
        std::cerr << "velmaro-desk: " << error.what() << "\n";
        return 4;
    }
    std::unique_ptr<DeskServer> server;
    try {
        server = std::make_unique<DeskServer>(std::move(store), tenant, options);
    } catch (const std::system_error& error) {
        std::cerr << "velmaro-desk: cannot listen on " << listen << ": " << error.code().message() << "\n";
        return 3;
    } catch (const std::exception& error) {
        std::cerr << "velmaro-desk: " << error.what() << "\n";
        return 4;
    }
    // The first line on standard output says where the desk answers (tests read the port here).
    std::cout << "velmaro-desk: listening on http://" << options.address << ":" << server->port() << " (tenant "
              << tenant.tenant.id << ", database " << shownDatabase(db) << ")" << std::endl;
    if (!server->firstAgentWritten().empty())
        std::cout << "velmaro-desk: the tenant had no agent; its first agent's e-mail and password are in "
                  << server->firstAgentWritten() << " (readable by this user only)" << std::endl;
    server->run();
    std::cout << "velmaro-desk: stopped" << std::endl;
    return 0;
}
