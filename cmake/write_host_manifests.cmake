# Writes the browsers' system-wide host manifests, naming the installed pelloch.
#   QB_HOSTS_TEMPLATES  the folder of chromium.json.in and firefox.json.in
#   QB_HOSTS_ROOT       the root they go under ("" for the system itself, or a staging folder)
#   QB_HOSTS_PROGRAM    pelloch's path on the installed system
# Chromium (Debian's) reads /etc/chromium/native-messaging-hosts, Firefox
# /usr/lib/mozilla/native-messaging-hosts.
set(program "${QB_HOSTS_PROGRAM}")
foreach(pair "chromium|/etc/chromium/native-messaging-hosts" "firefox|/usr/lib/mozilla/native-messaging-hosts")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 kind)
  list(GET pair 1 dir)
  set(target "${QB_HOSTS_ROOT}${dir}/org.halm5.quillaby.pelloch.json")
  message(STATUS "Installing: ${target}")
  configure_file("${QB_HOSTS_TEMPLATES}/${kind}.json.in" "${target}" @ONLY)
  file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
