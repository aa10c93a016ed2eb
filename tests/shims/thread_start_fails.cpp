// Preloaded into a program (LD_PRELOAD), makes every thread start fail as on a system that has
// run out of threads.
#include <cerrno>
#include <pthread.h>

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }
