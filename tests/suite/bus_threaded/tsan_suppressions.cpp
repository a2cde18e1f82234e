// ThreadSanitizer does not see the synchronisation inside libzmq (it is not instrumented: its queues hand
// messages between threads with atomics of its own), so every access to a message on both sides of a
// socket looks like a race. Races with a libzmq frame in either stack are not reported; the bus's own
// locking is instrumented and still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libzmq.so\n";
}
