# The project's one name, used for its packages, its archives and its folders under the prefix.
set(MBT_NAME motherboard-test)
