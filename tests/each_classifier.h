#ifndef NORMCHECK_EACH_CLASSIFIER_H
#define NORMCHECK_EACH_CLASSIFIER_H

#include <functional>

// Runs check once with each classifier path that this build and processor
// run, the name of the path given, so that a fault in a path the machine
// would not pick still fails; the fastest path is in use again afterwards.
// Returns how many paths ran.
int each_classifier(const std::function<void(const char *path)> &check);

#endif
