// The qualified function name worked out from the pretty function names of both compilers.
#include "foundation/Logging/FunctionName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nameOf(const char* pretty) {
    char out[ETWLogging::detail::maxPrettyLength + 1]{};
    ETWLogging::detail::qualifiedFunctionName(pretty, out);
    return out;
}

TEST(FunctionName, ReducesPrettyNamesToQualifiedNames) {
    struct Case {
        const char* pretty;
        const char* name;
    };
    const Case cases[] = {
        {"int main()", "main"},
        {"void Ostrel::TovaModuleImpl::processJobs()", "Ostrel::TovaModuleImpl::processJobs"},
        {"static const char* a::{anonymous}::S::g()", "a::S::g"},
        {"static const char *a::(anonymous namespace)::S::g()", "a::S::g"},
        {"a::{anonymous}::S::S()", "a::S::S"},
        {"a::(anonymous namespace)::S::~S()", "a::S::~S"},
        {"std::map<int, int> a::S::f(T) [with T = double]", "a::S::f"},
        {"std::map<int, int> a::S::f(T) [T = double]", "a::S::f"},
        {"a::Q<T>::Q() [with T = std::map<int, int>]", "a::Q::Q"},
        {"a::Q<std::map<int, int>>::Q() [T = std::map<int, int>]", "a::Q::Q"},
        {"a::S::f<double>(double)::<lambda(auto:3)>::<lambda()>", "a::S::f"},
        {"a::S::f<double>(double)::<lambda(auto:3)> [with auto:3 = int]", "a::S::f"},
        {"auto a::S::f(double)::(anonymous class)::operator()(int)::(anonymous class)::operator()() const",
         "a::S::f"},
        {"auto a::S::f(double)::(lambda at x.cpp:5:14)::operator()() const", "a::S::f"},
        {"void a::S::operator()() const", "a::S::operator()"},
        {"bool a::S::operator<(const a::S&) const", "a::S::operator<"},
        {"a::S::operator bool() const", "a::S::operator bool"},
        {"void free_fn(int (*)(int))", "free_fn"},
        {"DWORD WINAPI Ostrel::worker(LPVOID)", "Ostrel::worker"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.name, nameOf(c.pretty)) << c.pretty;
}

TEST(FunctionName, IsAWideCompileTimeConstant) {
    static constexpr auto name =
        ETWLogging::detail::makeFunctionName<ETWLogging::detail::functionNameLength("void ns::C::f(int)")>(
            "void ns::C::f(int)");
    static_assert(sizeof(name.text) / sizeof(wchar_t) == 9); // the name and its terminator
    EXPECT_EQ(std::wstring(L"ns::C::f"), name.c_str());
}

} // namespace
