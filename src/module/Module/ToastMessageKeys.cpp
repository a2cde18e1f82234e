#include "module/Module/ToastMessageKeys.h"

namespace Ostrel {

const std::wstring ToastMessageKeys::productId = L"productid";
const std::wstring ToastMessageKeys::appUserModelId = L"AppUserModelId";
const std::wstring ToastMessageKeys::viewerPayload = L"viewer_payload";
const std::wstring ToastMessageKeys::group = L"group";
const std::wstring ToastMessageKeys::sessionId = L"sessionid";
const std::wstring ToastMessageKeys::action = L"action";
const std::wstring ToastMessageKeys::actionData = L"actiondata";
const std::wstring ToastMessageKeys::viewerType = L"viewer_type";
const std::wstring ToastMessageKeys::xml = L"xml";
const std::wstring ToastMessageKeys::targetProduct = L"target_product";
const std::wstring ToastMessageKeys::suppressed = L"suppressed";
const std::wstring ToastMessageKeys::tag = L"tag";
const std::wstring ToastMessageKeys::id = L"id";
const std::wstring ToastMessageKeys::instanceId = L"instanceId";
const std::wstring ToastMessageKeys::tracking = L"tracking";
const std::wstring ToastMessageKeys::trackingSessionId = L"Pyx.Session.ID";
const std::wstring ToastMessageKeys::expirationInSeconds = L"expiration_in_seconds";
const std::wstring ToastMessageKeys::dismissalActions = L"dismissalactions";
const std::wstring ToastMessageKeys::timeoutActions = L"timeoutactions";
const std::wstring ToastMessageKeys::cohortId = L"Cohort.Id";
const std::wstring ToastMessageKeys::segmentId = L"Pyx.Target.Segment.ID";
const std::wstring ToastMessageKeys::messageId = L"Pyx.Message.ID";
const std::wstring ToastMessageKeys::messageName = L"Pyx.Message.Name";

} // namespace Ostrel
