// The user's hand on the machine's toasts: list, dismiss, fail and click, and the toastctl command.
#include "internal/text.h"
#include "internal/winrt_notifications.h"
#include "internal/xml_dom.h"

#include "wincompat/notificationactivationcallback.h"
#include "wincompat/winrt/testing.h"

#include <cstdio>
#include <ostream>

namespace wincompat::testing::notifications {

using namespace wincompat::notifications;
using winrt::Windows::UI::Notifications::ToastDismissalReason;

namespace {

ShownToast shown(const ToastRecord& record) {
    ShownToast toast;
    toast.id = record.id;
    toast.applicationId = record.applicationId;
    toast.tag = record.tag;
    toast.group = record.group;
    toast.xml = fromUtf8(record.xml);
    toast.launch = rootAttribute(toast.xml, L"launch");
    toast.suppressPopup = record.suppressPopup;
    toast.expiration = record.expiration;
    toast.ownerPid = record.ownerPid;
    return toast;
}

HRESULT endToast(const char* verb, std::uint64_t id, std::int64_t value) {
    try {
        request({verb, std::to_string(id), std::to_string(value)});
        return S_OK;
    } catch (const winrt::hresult_error& error) {
        return error.code();
    }
}

std::wstring hex(HRESULT code) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%08X", static_cast<unsigned>(code));
    return text;
}

} // namespace

std::vector<ShownToast> listToasts() {
    const Frames reply = request({"list"});
    std::vector<ShownToast> toasts;
    for (const ToastRecord& record : replyRecords(reply))
        toasts.push_back(shown(record));
    return toasts;
}

void endService() {
    wincompat::notifications::endService();
}

HRESULT dismissToast(std::uint64_t id, ToastDismissalReason reason) {
    return endToast("dismiss", id, static_cast<std::int64_t>(reason));
}

HRESULT failToast(std::uint64_t id, HRESULT errorCode) {
    return endToast("fail", id, static_cast<std::int64_t>(static_cast<std::uint32_t>(errorCode)));
}

ClickResult clickToast(std::uint64_t id, const UserInputs& inputs, DWORD clsContext) {
    ClickResult result;
    std::vector<ToastRecord> taken;
    try {
        taken = replyRecords(request({"take", std::to_string(id)}));
    } catch (const winrt::hresult_error& error) {
        result.result = error.code();
        result.message = L"No toast " + std::to_wstring(id) + L": " + error.message();
        return result;
    }
    if (taken.size() != 1) {
        result.result = E_UNEXPECTED;
        result.message = L"The notification service gave no toast.";
        return result;
    }
    result.applicationId = taken[0].applicationId;
    result.launch = rootAttribute(fromUtf8(taken[0].xml), L"launch");

    const auto activator = customActivator(result.applicationId);
    if (!activator) {
        result.result = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
        result.message = L"The application id " + result.applicationId + L" has no \"CustomActivator\".";
        return result;
    }
    CLSID clsid{};
    if (HRESULT status = CLSIDFromString(activator->c_str(), &clsid); FAILED(status)) {
        result.result = status;
        result.message =
            L"The activator of " + result.applicationId + L" is not a CLSID: " + *activator + L".";
        return result;
    }
    INotificationActivationCallback* callback = nullptr;
    HRESULT status = CoCreateInstance(clsid, nullptr, clsContext, IID_INotificationActivationCallback,
                                      reinterpret_cast<LPVOID*>(&callback));
    if (FAILED(status) || callback == nullptr) {
        result.result = FAILED(status) ? status : E_POINTER;
        result.message = L"The activator " + *activator + L" cannot be created: " + hex(result.result) +
                         L" " + winrt::hresult_error(result.result).message();
        return result;
    }
    std::vector<NOTIFICATION_USER_INPUT_DATA> data;
    for (const auto& [key, value] : inputs)
        data.push_back({key.c_str(), value.c_str()});
    status = callback->Activate(result.applicationId.c_str(), result.launch.c_str(),
                                data.empty() ? nullptr : data.data(), static_cast<ULONG>(data.size()));
    callback->Release();
    result.result = status;
    if (FAILED(status))
        result.message = L"Activate failed: " + hex(status) + L" " + winrt::hresult_error(status).message();
    return result;
}

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void usage(std::ostream& err) {
    err << "usage: toastctl list\n"
           "       toastctl click <id> [key=value ...]\n"
           "       toastctl dismiss <id> [user|app|timeout]\n"
           "       toastctl fail <id> <hresult>\n";
}

std::optional<std::uint64_t> parseId(const std::string& text) {
    try {
        std::size_t used = 0;
        const auto id = std::stoull(text, &used, 10);
        if (used == text.size())
            return id;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<HRESULT> parseCode(const std::string& text) {
    try {
        std::size_t used = 0;
        const long long code = std::stoll(text, &used, 0);
        if (used == text.size() && code >= INT32_MIN && code <= static_cast<long long>(UINT32_MAX))
            return static_cast<HRESULT>(static_cast<std::uint32_t>(code));
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::optional<ToastDismissalReason> parseReason(const std::string& text) {
    if (text == "user" || text == "UserCanceled")
        return ToastDismissalReason::UserCanceled;
    if (text == "app" || text == "ApplicationHidden")
        return ToastDismissalReason::ApplicationHidden;
    if (text == "timeout" || text == "TimedOut")
        return ToastDismissalReason::TimedOut;
    return std::nullopt;
}

std::string hexText(HRESULT code) {
    return toUtf8(hex(code));
}

int list(std::ostream& out) {
    for (const ShownToast& toast : listToasts()) {
        out << toast.id << "\tapp=" << toUtf8(toast.applicationId) << "\ttag=" << toUtf8(toast.tag)
            << "\tgroup=" << toUtf8(toast.group) << "\tsuppress=" << (toast.suppressPopup ? 1 : 0)
            << "\texpires=" << (toast.expiration ? std::to_string(*toast.expiration) : std::string("-"))
            << "\tpid=" << toast.ownerPid << "\tlaunch=" << toUtf8(toast.launch) << "\n";
    }
    return kDone;
}

int reportEnd(HRESULT status, std::uint64_t id, const char* done, std::ostream& out, std::ostream& err) {
    if (SUCCEEDED(status)) {
        out << "toast " << id << " " << done << "\n";
        return kDone;
    }
    err << "toastctl: toast " << id << ": " << hexText(status) << " "
        << toUtf8(winrt::hresult_error(status).message()) << "\n";
    return kFailed;
}

int click(std::uint64_t id, const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    UserInputs inputs;
    for (std::size_t at = 2; at < arguments.size(); ++at) {
        const auto equals = arguments[at].find('=');
        if (equals == std::string::npos) {
            usage(err);
            return kUsage;
        }
        inputs.emplace_back(fromUtf8(arguments[at].substr(0, equals)),
                            fromUtf8(arguments[at].substr(equals + 1)));
    }
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const ClickResult result = clickToast(id, inputs, CLSCTX_LOCAL_SERVER);
    if (SUCCEEDED(apartment))
        CoUninitialize();
    if (FAILED(result.result)) {
        err << "toastctl: click " << id << ": " << toUtf8(result.message) << "\n";
        return kFailed;
    }
    out << "toast " << id << " activated: " << toUtf8(result.applicationId) << " " << toUtf8(result.launch)
        << "\n";
    return kDone;
}

} // namespace

int runToastCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    if (arguments.empty()) {
        usage(err);
        return kUsage;
    }
    try {
        const std::string& verb = arguments[0];
        if (verb == "list" && arguments.size() == 1)
            return list(out);
        const auto id = arguments.size() >= 2 ? parseId(arguments[1]) : std::nullopt;
        if (!id) {
            usage(err);
            return kUsage;
        }
        if (verb == "click")
            return click(*id, arguments, out, err);
        if (verb == "dismiss" && arguments.size() <= 3) {
            const auto reason =
                arguments.size() == 3 ? parseReason(arguments[2]) : ToastDismissalReason::UserCanceled;
            if (!reason) {
                usage(err);
                return kUsage;
            }
            return reportEnd(dismissToast(*id, *reason), *id, "dismissed", out, err);
        }
        if (verb == "fail" && arguments.size() == 3) {
            const auto code = parseCode(arguments[2]);
            if (!code) {
                usage(err);
                return kUsage;
            }
            return reportEnd(failToast(*id, *code), *id, "failed", out, err);
        }
        usage(err);
        return kUsage;
    } catch (const winrt::hresult_error& error) {
        err << "toastctl: " << hexText(error.code()) << " " << toUtf8(error.message()) << "\n";
        return kFailed;
    }
}

} // namespace wincompat::testing::notifications
