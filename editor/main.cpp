#include "editor/editor.h"

int main() {
    return spritedit();
}
