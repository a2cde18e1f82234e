// Submits records to the machine's telemetry server: telemetry_submit <writer> <count>. Each record is a
// JSON object of 2022 characters naming the writer. Exit code 0 when every call succeeded.
#include "../submit_directly.h"

#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    std::wstring writer = argv[1];
    int count = static_cast<int>(std::wcstol(argv[2], nullptr, 10));
    // Padding that brings every record to the length of the test's own.
    std::wstring padding(2000 + 7 - writer.size(), L'x');
    int failures = 0;
    for (int i = 0; i < count; ++i)
        if (FAILED(tova::test::submitDirectly(L"", L"{\"w\":\"" + writer + L"\",\"p\":\"" + padding + L"\"}",
                                              L"")))
            ++failures;
    return failures == 0 ? 0 : 1;
}
