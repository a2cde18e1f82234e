// ThreadSanitizer does not see the synchronisation inside libzmq, which carries the trace sessions' control
// requests (it is not instrumented: its queues hand messages between threads with atomics of its own), so
// every access to a message on both sides of a socket looks like a race. Races with a libzmq frame in
// either stack are not reported; the locking of the providers and the back end is instrumented and checked.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libzmq.so\n";
}
