/*
 * Program entry: hands the arguments to start_app and returns its result.
 */
#include "ui/app/application.h"

int main(int argc, char** argv) {
    return brenvik::ui::start_app(argc, argv);
}
