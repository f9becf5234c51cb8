# Body of every example payload (the generator puts INSTANCE, VERSION and
# BUILD in front). It sets the Version and BuildID of the instance of the
# machine profile whose InstanceID is $INSTANCE; with --verify it only
# checks that the instance is at $VERSION. An update without an instance
# of the simulated machine does nothing and succeeds.
[ -n "$INSTANCE" ] || exit 0
profile=${QLPKI_MACHINE_PROFILE:-}
if [ -z "$profile" ]; then
  # Run in the program directory, in tmppkg or in a package's extraction directory.
  for dir in machine_profile ../machine_profile; do
    if [ -d "$dir" ]; then profile=$dir; break; fi
  done
fi
file=$(grep -l "<VALUE>$INSTANCE</VALUE>" "$profile"/*.xml 2>/dev/null | head -n 1)
if [ -z "$file" ]; then
  echo "No instance $INSTANCE in the machine profile ${profile:-(none found)}"
  exit 1
fi
range="/<VALUE>$INSTANCE<\/VALUE>/,/<\/INSTANCE>/"
for arg in "$@"; do
  if [ "$arg" = "--verify" ]; then
    if sed -n "$range p" "$file" | grep -q "NAME=\"Version\"[^>]*><VALUE>$VERSION</VALUE>"; then
      echo "$INSTANCE is at $VERSION"
      exit 0
    fi
    echo "$INSTANCE is not at $VERSION"
    exit 1
  fi
done
sed -e "$range s|\(NAME=\"Version\"[^>]*><VALUE>\)[^<]*|\1$VERSION|" \
    -e "$range s|\(NAME=\"BuildID\"[^>]*><VALUE>\)[^<]*|\1$BUILD|" "$file" > "$file.flash" &&
  mv "$file.flash" "$file" || exit 1
echo "Flashed $INSTANCE to $VERSION ($BUILD)"
exit 0
