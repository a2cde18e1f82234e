// The trivial program of the road benchmark: starts and ends.
int main() {
    return 0;
}
