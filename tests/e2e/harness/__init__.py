"""Support code for the end-to-end tests: a private test desktop, the reference app's test
routes, a fake default URL handler and a driver for the shell process."""
