#include "desktop/desktop.h"

int main(int argc, char** argv) { return ferrolink::desktop::run(argc, argv); }
