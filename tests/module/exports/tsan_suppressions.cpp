// ThreadSanitizer does not see the synchronisation inside libzmq, which carries the bus library's
// messages between threads (it is not instrumented), so every access to a message on both sides of a
// socket would look like a race. Races with a libzmq frame in either stack are not reported; everything
// else is still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libzmq.so\n";
}
