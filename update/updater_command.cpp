#include "update/updater_command.h"

#include "text/letter_case.h"

namespace trevolan::update {
namespace {

constexpr std::string_view kAddressKey = "xzdz=";
constexpr std::string_view kNameKey = "/////wjm=";
constexpr std::string_view kActionKey = "&zxml=";
constexpr std::string_view kTerminator = "&";

bool hasControlOrBlank(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

bool isWebAddress(std::string_view address) {
    if (hasControlOrBlank(address)) {
        return false;
    }
    for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (text::startsWithIgnoringCase(address, scheme)) {
            return address.size() > scheme.size();
        }
    }
    return false;
}

}  // namespace

Text buildUpdaterCommand(const Text& address, const Text& fileName, const Text& action) {
    Text command;
    command.reserve(kAddressKey.size() + address.size() + kNameKey.size() + fileName.size() + kActionKey.size() +
                    action.size() + kTerminator.size());
    command.append(kAddressKey).append(address).append(kNameKey).append(fileName);
    command.append(kActionKey).append(action).append(kTerminator);
    return command;
}

bool isBareFileName(std::string_view name) {
    if (name.empty() || name.front() == '.' || name.find('/') != std::string_view::npos) {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

ParsedCommand parseUpdaterCommand(std::string_view line) {
    if (!line.starts_with(kAddressKey) || !line.ends_with(kTerminator) ||
        line.size() < kAddressKey.size() + kTerminator.size()) {
        return {.error = CommandError::Malformed};
    }
    const std::string_view body = line.substr(kAddressKey.size(), line.size() - kAddressKey.size() - kTerminator.size());
    // The file name holds no "/", so the last separator is the one.
    const std::size_t nameAt = body.rfind(kNameKey);
    if (nameAt == std::string_view::npos) {
        return {.error = CommandError::Malformed};
    }
    const std::string_view rest = body.substr(nameAt + kNameKey.size());
    const std::size_t actionAt = rest.find(kActionKey);
    if (actionAt == std::string_view::npos) {
        return {.error = CommandError::Malformed};
    }
    UpdaterCommand command{
        .address = Text(body.substr(0, nameAt)),
        .fileName = Text(rest.substr(0, actionAt)),
        .action = Text(rest.substr(actionAt + kActionKey.size())),
    };
    if (!isWebAddress(command.address)) {
        return {.error = CommandError::BadAddress};
    }
    if (!isBareFileName(command.fileName)) {
        return {.error = CommandError::BadFileName};
    }
    if (!command.action.empty() && command.action != kOpenAction) {
        return {.error = CommandError::BadAction};
    }
    return {.command = std::move(command)};
}

Text describeCommandError(CommandError error) {
    switch (error) {
    case CommandError::None:
        return {};
    case CommandError::Malformed:
        return "更新参数的格式不对";
    case CommandError::BadAddress:
        return "下载地址不是 http 或 https 地址";
    case CommandError::BadFileName:
        return "文件名必须是不带目录的名字";
    case CommandError::BadAction:
        return "未知的下载后操作";
    }
    return {};
}

}  // namespace trevolan::update
