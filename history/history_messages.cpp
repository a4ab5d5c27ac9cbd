/*
 * Builds the Chinese lines that the user reads about the history from a file, a server
 * description, a number or a reason handed in. Most functions give a bare cause, without the
 * operation it spoiled, so that failureLine can put the same cause behind a failed save, read or
 * change. Reasons from outside go in brackets through withReason, and joined puts a failure and a
 * notice on one line. The functions keep no state and decide nothing about which failure occurred;
 * that is up to the caller.
 */
#include "history/history_messages.h"

#include <cstring>
#include <ctime>
#include <string>

#include "analysis/periods.h"

namespace trevolan::history::messages {

namespace {

// An empty reason adds no brackets, so callers can pass on whatever they have: "X" with "Y" gives
// "X（Y）", with "" just "X".
Text withReason(std::string_view what, std::string_view reason) {
    Text line(what);
    if (!reason.empty()) {
        line += "（";
        line += reason;
        line += "）";
    }
    return line;
}

}  // namespace

// The prefix ends in a colon, so the cause must read on from it: Save with busy(5) gives
// "历史记录未保存：历史文件被另一个程序占用，等了 5 秒仍未轮到". The switch has no default, which lets the compiler warn when
// a new Purpose lacks its prefix.
Text failureLine(Purpose purpose, std::string_view cause) {
    Text line;
    switch (purpose) {
    case Purpose::Save:
        line = "历史记录未保存：";
        break;
    case Purpose::Read:
        line = "历史记录无法读取：";
        break;
    case Purpose::Change:
        line = "历史记录未改动：";
        break;
    }
    return line + Text(cause);
}

Text systemReason(int errorNumber) {
    char buffer[256] = {};
    // The GNU strerror_r, which may return a static text instead of filling the buffer.
    return strerror_r(errorNumber, buffer, sizeof buffer);
}

Text noHomeFolder() {
    return "找不到存放历史记录的文件夹（HOME 与 XDG_DATA_HOME 都没有设置）";
}

Text folderNotMade(const std::filesystem::path& folder, std::string_view reason) {
    return withReason("无法建立文件夹 " + folder.string(), reason);
}

Text fileNotMade(const std::filesystem::path& file, std::string_view reason) {
    return withReason("无法建立文件 " + file.string(), reason);
}

Text notOpened(const std::filesystem::path& file, std::string_view reason) {
    return withReason("无法打开 " + file.string(), reason);
}

Text readOnly(const std::filesystem::path& file, std::string_view reason) {
    return withReason(file.string() + " 不能写入", reason);
}

Text diskFull(const std::filesystem::path& file) {
    return "磁盘空间不足（" + file.string() + "）";
}

Text busy(int seconds) {
    return "历史文件被另一个程序占用，等了 " + std::to_string(seconds) + " 秒仍未轮到";
}

// setAsideDamaged uses this when a rename fails, with the system's words for the error as the
// reason; the file may be the store or one of its companions.
Text damagedAndKept(const std::filesystem::path& file, std::string_view reason) {
    return withReason(file.string() + " 已损坏，也无法改名保留", reason);
}

// The version found comes first and the one this program writes second, here and in newerStore.
// Both are plain ints, so swapped arguments would compile and tell the user the reverse.
Text olderStoreNotUpgraded(int version, int known) {
    return "历史记录是较旧的格式 " + std::to_string(version) + "，只读打开时不升级到格式 " + std::to_string(known) +
           "：先用本版本的 Trevolan 打开它一次";
}

Text newerStore(int version, int known) {
    return "历史文件由较新版本的 Trevolan 写成（格式 " + std::to_string(version) + "，本版本认识到 " +
           std::to_string(known) + "），本版本不改动它";
}

Text foreignFile(const std::filesystem::path& file) {
    return file.string() + " 不是 Trevolan 的历史文件，本版本不改动它";
}

Text unknownLayout(const std::filesystem::path& file) {
    return file.string() + " 的表、索引、触发器或视图与 Trevolan 的历史格式不符";
}

Text notRegularFile(const std::filesystem::path& file) {
    return file.string() + " 不是普通文件，不能用作历史文件";
}

Text timeOutOfRange() {
    return "存有超出范围的时间";
}

Text damagedAndLeft(const std::filesystem::path& file, std::string_view reason) {
    return withReason(file.string() + " 已损坏或不是 Trevolan 的历史文件，未改动它", reason);
}

Text ioError(const std::filesystem::path& file, std::string_view reason) {
    return withReason("读写 " + file.string() + " 出错", reason);
}

// A literal and a string_view cannot be added, so where becomes a Text first, as in the functions
// below.
Text serverUnreachable(std::string_view where) {
    return "无法连接 PostgreSQL（" + Text(where) + "）：服务器没有运行或拒绝连接";
}

Text serverTimedOut(std::string_view where, int seconds) {
    return "无法连接 PostgreSQL（" + Text(where) + "）：" + std::to_string(seconds) + " 秒内没有应答";
}

// PostgreSQL answers a wrong password and an unknown role alike, so the line has to name both.
Text passwordRefused(std::string_view where, std::string_view user) {
    return "PostgreSQL 拒绝登录（" + Text(where) + "）：用户 " + Text(user) + " 的密码不对（或没有这个用户）";
}

Text loginRefused(std::string_view where, std::string_view user) {
    return "PostgreSQL 拒绝登录（" + Text(where) + "）：用户 " + Text(user) +
           " 没有登录权限，或服务器的 pg_hba.conf 拒绝这台机器";
}

// Whether the connection was encrypted matters because a hostssl line in pg_hba.conf matches only
// encrypted ones: a server with such a line still refuses this machine in plain text. The remark
// in brackets appears only in that case.
Text hostNotAllowed(std::string_view where, std::string_view client, std::string_view user,
                    std::string_view database, bool encrypted) {
    return "PostgreSQL 拒绝连接（" + Text(where) + "）：服务器的 pg_hba.conf 里没有一行让 " + Text(client) +
           " 以用户 " + Text(user) + " 连接数据库 " + Text(database) + (encrypted ? "" : "（这次连接未加密）") +
           "；请服务器的管理者为这台机器加一行 hostssl";
}

Text passwordMissing(std::string_view where) {
    return "PostgreSQL 要求密码（" + Text(where) + "），但 ~/.pgpass、PGPASSFILE 与服务文件里都没有它";
}

// The file is named twice, the second time inside a command the user can copy.
Text passfileTooOpen(std::string_view where, std::string_view passfile) {
    return "PostgreSQL 要求密码（" + Text(where) + "），但密码文件 " + Text(passfile) +
           " 的权限过宽（别人也能读写），libpq 因此不读它：chmod 600 " + Text(passfile);
}

Text noSuchDatabase(std::string_view where) {
    return "PostgreSQL 上没有这个数据库（" + Text(where) + "）";
}

Text connectionLost(std::string_view where) {
    return "与 PostgreSQL 的连接断了（" + Text(where) + "）";
}

Text statementTimedOut(int seconds) {
    return "PostgreSQL 在 " + std::to_string(seconds) + " 秒内没有做完这一步";
}

Text foreignDatabase(std::string_view where) {
    return "PostgreSQL 数据库（" + Text(where) + "）里已有别的程序的同名表，不是 Trevolan 的历史，本版本不改动它";
}

Text databaseLayout(std::string_view where) {
    return "PostgreSQL 数据库（" + Text(where) + "）的表与 Trevolan 的历史格式不符";
}

Text databaseFull(std::string_view where) {
    return "PostgreSQL 服务器的磁盘空间不足（" + Text(where) + "）";
}

Text databaseReadOnly(std::string_view where, std::string_view reason) {
    return withReason("PostgreSQL 数据库（" + Text(where) + "）不能写入", reason);
}

Text databaseBusy(std::string_view reason) {
    return withReason("PostgreSQL 数据库正被另一个程序占用", reason);
}

// The limit is in bytes and shown in whole KiB, the remainder dropped: 65536 reads as 64, 1536 as
// 1.
Text textsCut(std::size_t limit) {
    return "历史记录里有长过 " + std::to_string(limit / 1024) + " KiB 的文字，读出时截断了";
}

// Only the new file name is shown, without its folder, because setAsideDamaged adds a suffix and
// so stays in the same folder. The text speaks of the rename as done, so it may be made only after
// that succeeded.
Text setAside(const std::filesystem::path& file, const std::filesystem::path& keptAs) {
    return "历史文件 " + file.string() + " 已损坏或不是 SQLite 数据库，已改名为 " + keptAs.filename().string() +
           " 保留；新的历史记录从这次开始";
}

// The result depends on the process's time zone, unlike the UTC stamp in a set-aside file's name.
// localtime_r fills the local parts, where localtime would share one static buffer between
// threads.
Text localTime(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M", &parts);
    return buffer;
}

// With both parts empty the result is empty, which lineOf relies on to say nothing after a plain
// success. Otherwise "a" and "" give "a", "a" and "b" give "a；b".
Text joined(std::string_view first, std::string_view second) {
    if (first.empty() || second.empty()) {
        return Text(first.empty() ? second : first);
    }
    return Text(first) + "；" + Text(second);
}

Text noStoredDays() {
    return "历史记录里没有这个视频的数据";
}

Text storedDaysShown(int days, std::chrono::system_clock::time_point lastFetched) {
    return "显示的是历史记录里已存的 " + std::to_string(days) + " 天数据，最后获取于 " + localTime(lastFetched);
}

// The period's name comes from its entry, not from a copy here, so the line keeps quoting the
// right words if the entry's text changes.
Text storedDaysAvailable(int days) {
    return "“" + Text(analysis::periodEntry(analysis::Period::AllRecords).boxText) + "”可显示历史记录里已存的 " +
           std::to_string(days) + " 天数据";
}

}  // namespace trevolan::history::messages
