/*
 * Asks use_classifier for each path number in turn, skips those it refuses, and ends on the best.
 */
#include "each_classifier.h"

#include "classify.h"

int each_classifier(const std::function<void(const char *path)> &check)
{
	int ran = 0;
	for (int p = 0; p < CLASSIFIER_PATHS; p++) {
		if (!use_classifier(ClassifierPath(p)))
			continue;
		check(classifier_name(ClassifierPath(p)));
		ran++;
	}
	use_best_classifier();
	return ran;
}
