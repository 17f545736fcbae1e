# Lays out the game's folder TO: the menus' tree MENUS, then the levels' tree FROM. file(COPY) keeps
# the files' times, so a compiled script stays newer than its source there (the game compiles a
# source newer than its program again, which it cannot do without the compiler). The network
# settings are copied only where the folder has none yet: the program writes its own back there
# at its end, and a rebuild must not undo what a player or an administrator set.
if(MENUS)
  file(COPY ${MENUS}/ DESTINATION ${TO})
endif()
file(COPY ${FROM}/ DESTINATION ${TO} PATTERN networkconfig.cfg EXCLUDE)
if(NOT EXISTS ${TO}/networkconfig.cfg)
  file(COPY ${FROM}/networkconfig.cfg DESTINATION ${TO})
endif()
