# OutputFile, which every tool writes through, runs in the sanitizer build too.
vesk_test_labels(sanitize)
