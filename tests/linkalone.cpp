// Nothing to run: the link of a folder's every object is the check.
int main() {
    return 0;
}
