-- Nested while loops with a comparison chain: N outer passes of 100 inner passes each.
i = 0
c = 0
n = @N@
while i < n do
  j = 0
  while j < 100 do
    if 10 < j and j < 50 then c = c + 1 end
    j = j + 1
  end
  i = i + 1
end
io.write(string.format("%d", c))
