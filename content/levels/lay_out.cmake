# Copies the levels' tree FROM into the game's folder TO. The network settings are copied only
# where the folder has none yet: the program writes its own back there at its end, and a rebuild
# must not undo what a player or an administrator set.
file(COPY ${FROM}/ DESTINATION ${TO} PATTERN networkconfig.cfg EXCLUDE)
if(NOT EXISTS ${TO}/networkconfig.cfg)
  file(COPY ${FROM}/networkconfig.cfg DESTINATION ${TO})
endif()
