/*
 * Holds the process-wide session record and returns it by reference.
 */
#include "app/session.h"

namespace {
Session the_session;
}

Session& session() { return the_session; }
