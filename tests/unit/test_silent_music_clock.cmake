vesk_test_labels(sanitize)
