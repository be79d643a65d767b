# cmake -DSRC=... -DDST=... -P CopyTree.cmake: copies a tree, modes included.
file(MAKE_DIRECTORY ${DST})
file(COPY ${SRC}/ DESTINATION ${DST} USE_SOURCE_PERMISSIONS)
